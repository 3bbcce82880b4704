// Kernels that copy parts of a blob. SplitV (one dispatch per output, its
// offset and extent as inline words at 3 and 4) and the strided slices work on
// NC4HW4 half blobs: input 0 at index 0, output at index 1, the record at 2.
// Gather works on plain (NCHW) half data with int32 indices.

#include <cstdint>

#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

// One SplitV dispatch: the record's split of the input and the output's
// offset and extent along the axis.
struct SplitPart {
    size_t inner = 0;
    size_t axis_size = 0;
    size_t outer = 0;
    size_t offset = 0;
    size_t extent = 0;
};

bool ReadSplitPart(KernelGroup& group, SplitPart* part) {
    const MetalSplitVParams* record = group.Record<MetalSplitVParams>(2);
    const int32_t* offset = group.Record<int32_t>(3);
    const int32_t* extent = group.Record<int32_t>(4);
    if (!record || !offset || !extent || group.failed()) {
        return false;
    }
    return Extents(group, {{record->inner_size, &part->inner},
                           {record->axis_size, &part->axis_size},
                           {record->outer_size, &part->outer},
                           {*offset, &part->offset},
                           {*extent, &part->extent}});
}

// "splitv_axis_1_common": along the channels; axis_size and extent count
// quads, the offset channels. On the grid (inner, extent, outer) each output
// lane c takes input channel offset + c. The record has no channel counts:
// lanes past the output's channels take the input's next ones, and lanes
// past the input's quads are written zero.
void SplitChannels(KernelGroup& group) {
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    SplitPart p;
    if (!ReadSplitPart(group, &p)) {
        return;
    }
    if (!RequireElements(group, input, {p.outer, p.axis_size, p.inner, 4}, "input") ||
        !RequireElements(group, output, {p.outer, p.extent, p.inner, 4}, "output")) {
        return;
    }
    const size_t input_lanes = p.axis_size * 4;
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= p.inner || grid.y >= p.extent || grid.z >= p.outer) {
            return;
        }
        const size_t to = Nc4hw4Offset(grid.z, grid.y * 4, grid.x, p.extent, p.inner);
        for (size_t lane = 0; lane < 4; ++lane) {
            const size_t from = p.offset + grid.y * 4 + lane;
            output.data[to + lane] =
                from < input_lanes ? input.data[Nc4hw4Offset(grid.z, from, grid.x, p.axis_size, p.inner)] : 0;
        }
    });
}

// "splitv_common": along any other axis; counts are in quads of four lanes,
// which move whole, on the grid (inner, extent, outer).
void SplitQuads(KernelGroup& group) {
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    SplitPart p;
    if (!ReadSplitPart(group, &p)) {
        return;
    }
    if (p.offset > p.axis_size || p.extent > p.axis_size - p.offset) {
        group.Fail("kernel %s: extent %zu at %zu passes the axis of %zu", group.kernel().c_str(), p.extent, p.offset,
                   p.axis_size);
        return;
    }
    if (!RequireElements(group, input, {p.outer, p.axis_size, p.inner, 4}, "input") ||
        !RequireElements(group, output, {p.outer, p.extent, p.inner, 4}, "output")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= p.inner || grid.y >= p.extent || grid.z >= p.outer) {
            return;
        }
        const size_t from = ((grid.z * p.axis_size + p.offset + grid.y) * p.inner + grid.x) * 4;
        const size_t to = ((grid.z * p.extent + grid.y) * p.inner + grid.x) * 4;
        for (size_t lane = 0; lane < 4; ++lane) {
            output.data[to + lane] = input.data[from + lane];
        }
    });
}

// A strided slice over up to six axes: 0 batch, 1 channels, 2 height, 3-5
// the dims folded into the width (outermost first; 1 where absent).
struct SliceGeometry {
    size_t in_dims[6] = {0, 0, 0, 1, 1, 1};  // entries 0 and 1 unknown to the records
    size_t out_dims[6] = {0, 0, 0, 1, 1, 1};  // entry 1 unknown: out_slice quads
    int64_t begins[6] = {0, 0, 0, 0, 0, 0};
    int64_t strides[6] = {1, 1, 1, 1, 1, 1};
    size_t in_width = 0, in_size = 0, in_slice = 0;
    size_t out_width = 0, out_size = 0, out_slice = 0;
};

// Output index i of an axis reads begin + i * stride.
int64_t SliceIndex(const SliceGeometry& g, int axis, size_t index) {
    return g.begins[axis] + static_cast<int64_t>(index) * g.strides[axis];
}

// The record's fields read into the geometry, then checked: widths and sizes
// that hold their dims, and reads inside the input on the axes the record
// bounds (height and width dims; the batch against the buffer, the channels
// lane by lane).
bool CheckSliceGeometry(KernelGroup& group, SliceGeometry& g, const BufferView<const uint16_t>& input,
                        const BufferView<uint16_t>& output) {
    size_t in_width = 0, out_width = 0;
    if (!CheckedProduct({g.in_dims[3], g.in_dims[4], g.in_dims[5]}, &in_width) ||
        !CheckedProduct({g.out_dims[3], g.out_dims[4], g.out_dims[5]}, &out_width) || in_width != g.in_width ||
        out_width != g.out_width || g.in_size < g.in_width * g.in_dims[2] ||
        g.out_size < g.out_width * g.out_dims[2]) {
        group.Fail("kernel %s: the record's sizes do not hold its dims", group.kernel().c_str());
        return false;
    }
    if (g.out_dims[0] == 0 || g.out_slice == 0 || g.out_width == 0 || g.out_dims[2] == 0) {
        return RequireElements(group, output, {g.out_dims[0], g.out_slice, g.out_size, 4}, "output");
    }
    // Strides below 2^31 times indices below 2^31 stay far inside int64_t.
    for (int axis = 2; axis < 6; ++axis) {
        const int64_t first = g.begins[axis], last = SliceIndex(g, axis, g.out_dims[axis] - 1);
        const int64_t extent = static_cast<int64_t>(g.in_dims[axis]);
        if (first < 0 || first >= extent || last < 0 || last >= extent) {
            group.Fail("kernel %s: axis %d reads %lld..%lld of %lld", group.kernel().c_str(), axis,
                       static_cast<long long>(first), static_cast<long long>(last), static_cast<long long>(extent));
            return false;
        }
    }
    const int64_t first = g.begins[0], last = SliceIndex(g, 0, g.out_dims[0] - 1);
    if (first < 0 || last < 0) {
        group.Fail("kernel %s: the batch reads before the input", group.kernel().c_str());
        return false;
    }
    g.in_dims[0] = static_cast<size_t>(first > last ? first : last) + 1;
    return RequireElements(group, input, {g.in_dims[0], g.in_slice, g.in_size, 4}, "input") &&
           RequireElements(group, output, {g.out_dims[0], g.out_slice, g.out_size, 4}, "output");
}

// On the grid (out_width, height, batch * out_slice). The records have no
// channel counts: lanes past the output's channels take what their position
// reads, and lanes that read outside the input's quads are written zero.
void SliceCopy(KernelGroup& group, SliceGeometry& g) {
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    if (group.failed() || !CheckSliceGeometry(group, g, input, output)) {
        return;
    }
    const int64_t input_lanes = static_cast<int64_t>(g.in_slice * 4);
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= g.out_width || grid.y >= g.out_dims[2] || grid.z >= g.out_dims[0] * g.out_slice) {
            return;
        }
        const size_t n = grid.z / g.out_slice, quad = grid.z % g.out_slice;
        const size_t i5 = grid.x % g.out_dims[5];
        const size_t i4 = grid.x / g.out_dims[5] % g.out_dims[4];
        const size_t i3 = grid.x / g.out_dims[5] / g.out_dims[4];
        const size_t column =
            (static_cast<size_t>(SliceIndex(g, 3, i3)) * g.in_dims[4] + static_cast<size_t>(SliceIndex(g, 4, i4))) *
                g.in_dims[5] +
            static_cast<size_t>(SliceIndex(g, 5, i5));
        const size_t position = static_cast<size_t>(SliceIndex(g, 2, grid.y)) * g.in_width + column;
        const size_t from_n = static_cast<size_t>(SliceIndex(g, 0, n));
        const size_t to = Nc4hw4Offset(n, quad * 4, grid.y * g.out_width + grid.x, g.out_slice, g.out_size);
        for (size_t lane = 0; lane < 4; ++lane) {
            const int64_t c = SliceIndex(g, 1, quad * 4 + lane);
            output.data[to + lane] =
                c >= 0 && c < input_lanes
                    ? input.data[Nc4hw4Offset(from_n, static_cast<size_t>(c), position, g.in_slice, g.in_size)]
                    : 0;
        }
    });
}

// "stride_slice_common": MetalStrideSliceParams, up to four dims.
void StrideSlice4(KernelGroup& group) {
    const MetalStrideSliceParams* record = group.Record<MetalStrideSliceParams>(2);
    if (!record || group.failed()) {
        return;
    }
    SliceGeometry g;
    if (!Extents(group, {{record->input_width, &g.in_dims[3]},
                         {record->input_height, &g.in_dims[2]},
                         {record->input_size, &g.in_size},
                         {record->input_slice, &g.in_slice},
                         {record->output_width, &g.out_dims[3]},
                         {record->output_height, &g.out_dims[2]},
                         {record->output_size, &g.out_size},
                         {record->output_slice, &g.out_slice},
                         {record->batch, &g.out_dims[0]}})) {
        return;
    }
    g.in_width = g.in_dims[3];
    g.out_width = g.out_dims[3];
    for (int axis = 0; axis < 4; ++axis) {
        g.begins[axis] = record->begins[axis];
        g.strides[axis] = record->strides[axis];
    }
    SliceCopy(group, g);
}

// "stride_slice_common_dim6": MetalStrideSliceDim6Params, five or six dims.
void StrideSlice6(KernelGroup& group) {
    const MetalStrideSliceDim6Params* record = group.Record<MetalStrideSliceDim6Params>(2);
    if (!record || group.failed()) {
        return;
    }
    SliceGeometry g;
    if (!Extents(group, {{record->input_dims_5_4_3[0], &g.in_dims[5]},
                         {record->input_dims_5_4_3[1], &g.in_dims[4]},
                         {record->input_dims_5_4_3[2], &g.in_dims[3]},
                         {record->input_width, &g.in_width},
                         {record->input_height, &g.in_dims[2]},
                         {record->input_size, &g.in_size},
                         {record->input_slice, &g.in_slice},
                         {record->output_dims_5_4_3[0], &g.out_dims[5]},
                         {record->output_dims_5_4_3[1], &g.out_dims[4]},
                         {record->output_dims_5_4_3[2], &g.out_dims[3]},
                         {record->output_width, &g.out_width},
                         {record->output_height, &g.out_dims[2]},
                         {record->output_size, &g.out_size},
                         {record->output_slice, &g.out_slice},
                         {record->batch, &g.out_dims[0]}})) {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        g.strides[2 - i] = record->strides_2_1_0[i];
        g.strides[5 - i] = record->strides_5_4_3[i];
        g.begins[2 - i] = record->begins_2_1_0[i];
        g.begins[5 - i] = record->begins_5_4_3[i];
    }
    SliceCopy(group, g);
}

// "gather_common_nchw": data at index 0, indices at 1, output at 2,
// MetalGatherParams at 3, on the grid (inner, index_count, outer): output (o,
// j, i) takes data (o, indices[j], i). A negative index counts from the end of
// the axis, as on the CPU device; an index still outside the axis writes
// zeros for its slice and fails the command buffer ("invalid slice_index").
void GatherKernel(KernelGroup& group) {
    const MetalGatherParams* record = group.Record<MetalGatherParams>(3);
    BufferView<const uint16_t> data = group.Buffer<const uint16_t>(0);
    BufferView<const int32_t> indices = group.Buffer<const int32_t>(1);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(2);
    if (!record || group.failed()) {
        return;
    }
    size_t inner = 0, axis = 0, count = 0, outer = 0;
    if (!Extents(group, {{record->inner_size, &inner},
                         {record->axis_size, &axis},
                         {record->index_count, &count},
                         {record->outer_size, &outer}})) {
        return;
    }
    if (!RequireElements(group, data, {outer, axis, inner}, "data") ||
        !RequireElements(group, indices, {count}, "indices") ||
        !RequireElements(group, output, {outer, count, inner}, "output")) {
        return;
    }
    const int64_t extent = static_cast<int64_t>(axis);
    bool invalid = false;
    int32_t first_invalid = 0;
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.y >= count) {
            return;
        }
        // Each index is checked, also by the one thread of an output extent
        // of none, which writes nothing.
        int64_t index = indices.data[grid.y];
        if (index < 0) {
            index += extent;
        }
        const bool writes = grid.x < inner && grid.z < outer;
        const size_t to = (grid.z * count + grid.y) * inner + grid.x;
        if (index < 0 || index >= extent) {
            if (!invalid) {
                first_invalid = indices.data[grid.y];
            }
            invalid = true;
            if (writes) {
                output.data[to] = 0;
            }
            return;
        }
        if (!writes) {
            return;
        }
        output.data[to] = data.data[(grid.z * axis + static_cast<size_t>(index)) * inner + grid.x];
    });
    if (invalid) {
        group.Fail("kernel %s: invalid slice_index %d for an axis of %zu", group.kernel().c_str(), first_invalid,
                   axis);
    }
}

}  // namespace

MTL_STANDIN_KERNEL("splitv_axis_1_common", SplitChannels);
MTL_STANDIN_KERNEL("splitv_common", SplitQuads);
MTL_STANDIN_KERNEL("stride_slice_common", StrideSlice4);
MTL_STANDIN_KERNEL("stride_slice_common_dim6", StrideSlice6);
MTL_STANDIN_KERNEL("gather_common_nchw", GatherKernel);

}  // namespace mtl_standin
