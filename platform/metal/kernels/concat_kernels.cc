// Concatenation of NC4HW4 half blobs. Two inputs along the channels go in one
// dispatch ("concat_axis_1_common"); otherwise one dispatch per input writes
// its part of the output ("concat_axis_1" along the channels, "concat_common"
// along any other axis), with its offset, extent and channel count bound as
// inline words at 3, 4 and 5.

#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

// "concat_axis_1_common": inputs at 0 and 1, output at 2, record at 3, on the
// grid (output_size, output_slice, batch). Lanes past both inputs' channels
// are written zero.
void ConcatTwoChannels(KernelGroup& group) {
    const MetalConcatChannelParams* record = group.Record<MetalConcatChannelParams>(3);
    BufferView<const uint16_t> first = group.Buffer<const uint16_t>(0);
    BufferView<const uint16_t> second = group.Buffer<const uint16_t>(1);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(2);
    if (!record || group.failed()) {
        return;
    }
    size_t input_size = 0, channels0 = 0, slices0 = 0, channels1 = 0, slices1 = 0, size = 0, slices = 0, batch = 0;
    if (!Extents(group, {{record->input_size, &input_size},
                         {record->input_channel_0, &channels0},
                         {record->input_slice_0, &slices0},
                         {record->input_channel_1, &channels1},
                         {record->input_slice_1, &slices1},
                         {record->output_size, &size},
                         {record->output_slice, &slices},
                         {record->batch, &batch}})) {
        return;
    }
    if (input_size < size || slices0 < Slices(channels0) || slices1 < Slices(channels1)) {
        group.Fail("kernel %s: inputs smaller than the record's output", group.kernel().c_str());
        return;
    }
    if (!RequireElements(group, first, {batch, slices0, input_size, 4}, "input 0") ||
        !RequireElements(group, second, {batch, slices1, input_size, 4}, "input 1") ||
        !RequireElements(group, output, {batch, slices, size, 4}, "output")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= size || grid.y >= slices || grid.z >= batch) {
            return;
        }
        const size_t to = Nc4hw4Offset(grid.z, grid.y * 4, grid.x, slices, size);
        for (size_t lane = 0; lane < 4; ++lane) {
            const size_t c = grid.y * 4 + lane;
            uint16_t value = 0;
            if (c < channels0) {
                value = first.data[Nc4hw4Offset(grid.z, c, grid.x, slices0, input_size)];
            } else if (c - channels0 < channels1) {
                value = second.data[Nc4hw4Offset(grid.z, c - channels0, grid.x, slices1, input_size)];
            }
            output.data[to + lane] = value;
        }
    });
}

// What every per-input dispatch reads: the record's split of the output and
// the input's offset, extent and channel count.
struct ConcatInput {
    size_t inner = 0;
    size_t axis_size = 0;
    size_t outer = 0;
    size_t offset = 0;
    size_t extent = 0;
    size_t channel = 0;
};

bool ReadConcatInput(KernelGroup& group, ConcatInput* part) {
    const MetalConcatParams* record = group.Record<MetalConcatParams>(2);
    const int32_t* offset = group.Record<int32_t>(3);
    const int32_t* extent = group.Record<int32_t>(4);
    const int32_t* channel = group.Record<int32_t>(5);
    if (!record || !offset || !extent || !channel || group.failed()) {
        return false;
    }
    return Extents(group, {{record->inner_size, &part->inner},
                           {record->axis_size, &part->axis_size},
                           {record->outer_size, &part->outer},
                           {*offset, &part->offset},
                           {*extent, &part->extent},
                           {*channel, &part->channel}});
}

// "concat_axis_1": input at 0 (extent = its channel quads), output at 1
// (axis_size = its channel quads), on the grid (inner, extent, outer). Each
// thread moves the channels of one input quad to offset + c; the thread of
// the last quad also zeroes the output lanes after the input's channels up to
// the end of their quad. Those are padding when the input is the last one,
// and a later dispatch overwrites them otherwise.
void ConcatChannels(KernelGroup& group) {
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    ConcatInput p;
    if (!ReadConcatInput(group, &p)) {
        return;
    }
    const size_t end = p.offset + p.channel;
    if (p.extent < Slices(p.channel) || end < p.offset || Slices(end) > p.axis_size) {
        group.Fail("kernel %s: channels %zu at %zu do not fit %zu quads", group.kernel().c_str(), p.channel, p.offset,
                   p.axis_size);
        return;
    }
    if (!RequireElements(group, input, {p.outer, p.extent, p.inner, 4}, "input") ||
        !RequireElements(group, output, {p.outer, p.axis_size, p.inner, 4}, "output")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= p.inner || grid.y >= p.extent || grid.z >= p.outer) {
            return;
        }
        for (size_t lane = 0; lane < 4; ++lane) {
            const size_t c = grid.y * 4 + lane;
            if (c < p.channel) {
                output.data[Nc4hw4Offset(grid.z, p.offset + c, grid.x, p.axis_size, p.inner)] =
                    input.data[Nc4hw4Offset(grid.z, c, grid.x, p.extent, p.inner)];
            }
        }
        if (grid.y + 1 == p.extent) {
            for (size_t c = end; c % 4 != 0; ++c) {
                output.data[Nc4hw4Offset(grid.z, c, grid.x, p.axis_size, p.inner)] = 0;
            }
        }
    });
}

// "concat_common": input at 0, output at 1, along an axis other than the
// channels, on the grid (inner, extent, outer); counts are in quads of four
// lanes, which move whole.
void ConcatQuads(KernelGroup& group) {
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    ConcatInput p;
    if (!ReadConcatInput(group, &p)) {
        return;
    }
    if (p.offset > p.axis_size || p.extent > p.axis_size - p.offset) {
        group.Fail("kernel %s: extent %zu at %zu passes the axis of %zu", group.kernel().c_str(), p.extent, p.offset,
                   p.axis_size);
        return;
    }
    if (!RequireElements(group, input, {p.outer, p.extent, p.inner, 4}, "input") ||
        !RequireElements(group, output, {p.outer, p.axis_size, p.inner, 4}, "output")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= p.inner || grid.y >= p.extent || grid.z >= p.outer) {
            return;
        }
        const size_t from = ((grid.z * p.extent + grid.y) * p.inner + grid.x) * 4;
        const size_t to = ((grid.z * p.axis_size + p.offset + grid.y) * p.inner + grid.x) * 4;
        for (size_t lane = 0; lane < 4; ++lane) {
            output.data[to + lane] = input.data[from + lane];
        }
    });
}

}  // namespace

MTL_STANDIN_KERNEL("concat_axis_1_common", ConcatTwoChannels);
MTL_STANDIN_KERNEL("concat_axis_1", ConcatChannels);
MTL_STANDIN_KERNEL("concat_common", ConcatQuads);

}  // namespace mtl_standin
