// "gather_common_nchw": Gather of plain (NCHW) half data along one axis by
// int32 indices. Data at index 0, indices at 1, output at 2, MetalGatherParams
// at 3, on the grid (inner, index_count, outer): output (o, j, i) takes data
// (o, indices[j], i). A negative index counts from the end of the axis, as on
// the CPU device; an index still outside the axis writes zeros for its slice
// and fails the command buffer ("invalid slice_index").

#include <cstdint>

#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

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
        if (grid.x >= inner || grid.y >= count || grid.z >= outer) {
            return;
        }
        int64_t index = indices.data[grid.y];
        if (index < 0) {
            index += extent;
        }
        const size_t to = (grid.z * count + grid.y) * inner + grid.x;
        if (index < 0 || index >= extent) {
            if (!invalid) {
                first_invalid = indices.data[grid.y];
            }
            invalid = true;
            output.data[to] = 0;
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

MTL_STANDIN_KERNEL("gather_common_nchw", GatherKernel);

}  // namespace mtl_standin
