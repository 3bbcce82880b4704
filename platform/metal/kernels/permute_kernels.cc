// "permute_common": Permute of NC4HW4 half blobs of up to eight dims. Input
// 0 at index 0, output 0 at index 1, MetalPermuteParams at 2, on the grid
// (output_size, output_slice, output_batch). Output axis k steps through the
// input by strides[k] four-lane groups; on the axis that holds the input's
// channels an index moves by quads and picks the lane. Lanes past the
// output's channel count are written zero.

#include <cstdint>

#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

constexpr int kPermuteMaxDims = 8;

struct PermuteExtents {
    size_t rank = 0;
    size_t dims[kPermuteMaxDims] = {};  // output dims
    size_t strides[kPermuteMaxDims] = {};
    size_t in_size = 0, in_slice = 0, in_batch = 0;
    size_t out_size = 0, out_slice = 0, out_batch = 0;
    size_t channels = 1;         // output lanes that hold data
    size_t channel_axis = SIZE_MAX;  // none below rank 2
};

// Halves between the input's start and the element that index `index` of
// output axis `axis` adds.
size_t PermuteStep(const PermuteExtents& e, size_t axis, size_t index) {
    if (axis == e.channel_axis) {
        return (index / 4) * e.strides[axis] * 4 + index % 4;
    }
    return index * e.strides[axis] * 4;
}

bool ReadPermuteExtents(KernelGroup& group, const MetalPermuteParams& record, PermuteExtents* e) {
    if (record.dim_count < 0 || record.dim_count > kPermuteMaxDims) {
        group.Fail("kernel %s: %d dims", group.kernel().c_str(), record.dim_count);
        return false;
    }
    e->rank = static_cast<size_t>(record.dim_count);
    for (size_t k = 0; k < e->rank; ++k) {
        if (!Extents(group, {{record.output_dims[k], &e->dims[k]}, {record.strides[k], &e->strides[k]}})) {
            return false;
        }
    }
    if (!Extents(group, {{record.input_size, &e->in_size},
                         {record.input_slice, &e->in_slice},
                         {record.input_batch, &e->in_batch},
                         {record.output_size, &e->out_size},
                         {record.output_slice, &e->out_slice},
                         {record.output_batch, &e->out_batch}})) {
        return false;
    }
    if (e->rank >= 2) {
        if (!Extents(group, {{record.channel_extent, &e->channels}, {record.channel_axis, &e->channel_axis}})) {
            return false;
        }
        if (e->channel_axis >= e->rank || e->channels != e->dims[1]) {
            group.Fail("kernel %s: channel axis %zu of %zu channels", group.kernel().c_str(), e->channel_axis,
                       e->channels);
            return false;
        }
    }
    // The grid walks the output's plane, quads and batch: they must be its dims.
    size_t plane = 1;
    for (size_t k = 2; k < e->rank; ++k) {
        if (!CheckedProduct({plane, e->dims[k]}, &plane)) {
            plane = SIZE_MAX;
            break;
        }
    }
    const size_t batch = e->rank >= 1 ? e->dims[0] : 1;
    if (plane != e->out_size || batch != e->out_batch || Slices(e->channels) > e->out_slice) {
        group.Fail("kernel %s: the record's sizes are not its output dims", group.kernel().c_str());
        return false;
    }
    return true;
}

// True when every element the output's dims reach lies inside the input:
// the largest offset, the sum of each axis's largest step, is below its size.
bool PermuteReadsInside(KernelGroup& group, const PermuteExtents& e, size_t input_elements) {
    size_t last = 0;
    for (size_t k = 0; k < e.rank; ++k) {
        if (e.dims[k] == 0) {
            return true;
        }
        const size_t index = e.dims[k] - 1;
        const bool quads = k == e.channel_axis;
        size_t step = 0;
        if (!CheckedProduct({quads ? index / 4 : index, e.strides[k], 4}, &step) ||
            __builtin_add_overflow(step, quads ? index % 4 : 0, &step) || __builtin_add_overflow(last, step, &last)) {
            group.Fail("kernel %s: strides overflow", group.kernel().c_str());
            return false;
        }
    }
    if (last >= input_elements) {
        group.Fail("kernel %s: strides reach element %zu of %zu", group.kernel().c_str(), last, input_elements);
        return false;
    }
    return true;
}

void PermuteKernel(KernelGroup& group) {
    const MetalPermuteParams* record = group.Record<MetalPermuteParams>(2);
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    PermuteExtents e;
    if (!record || group.failed() || !ReadPermuteExtents(group, *record, &e)) {
        return;
    }
    size_t input_elements = 0;
    if (!CheckedProduct({e.in_batch, e.in_slice, e.in_size, 4}, &input_elements) ||
        !group.Require(input, input_elements, "input") ||
        !RequireElements(group, output, {e.out_batch, e.out_slice, e.out_size, 4}, "output") ||
        !PermuteReadsInside(group, e, input_elements)) {
        if (!group.failed()) {
            group.Fail("kernel %s: input extents overflow", group.kernel().c_str());
        }
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= e.out_size || grid.y >= e.out_slice || grid.z >= e.out_batch) {
            return;
        }
        size_t base = e.rank >= 1 ? PermuteStep(e, 0, grid.z) : 0;
        size_t rest = grid.x;
        for (size_t k = e.rank; k-- > 2;) {
            base += PermuteStep(e, k, rest % e.dims[k]);
            rest /= e.dims[k];
        }
        const size_t to = Nc4hw4Offset(grid.z, grid.y * 4, grid.x, e.out_slice, e.out_size);
        for (size_t lane = 0; lane < 4; ++lane) {
            const size_t c = grid.y * 4 + lane;
            if (c >= e.channels) {
                output.data[to + lane] = 0;
                continue;
            }
            output.data[to + lane] = input.data[e.rank >= 2 ? base + PermuteStep(e, 1, c) : base];
        }
    });
}

}  // namespace

MTL_STANDIN_KERNEL("permute_common", PermuteKernel);

}  // namespace mtl_standin
