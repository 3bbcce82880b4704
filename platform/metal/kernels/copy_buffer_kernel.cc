// Copies between blobs of one NC4HW4 half layout.

#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

// "copy_buffer_2_buffer": one batch item of NC4HW4 halves at buffer 0 into
// every batch item of buffer 1, both shaped as the output of the default
// record at index 2 (only its output words and batch are read), on the grid
// (output_size, output_slice, batch); one thread copies the four lanes of one
// position. The prior box keeps its priors as that one item.
void CopyBuffer2Buffer(KernelGroup& group) {
    const MetalDefaultParams* record = group.Record<MetalDefaultParams>(2);
    BufferView<const uint16_t> source = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> destination = group.Buffer<uint16_t>(1);
    if (!record || group.failed()) {
        return;
    }
    size_t size = 0, slices = 0, batch = 0;
    if (!Extents(group, {{record->output_size, &size}, {record->output_slice, &slices}, {record->batch, &batch}})) {
        return;
    }
    if (!RequireElements(group, source, {size, slices, 4}, "source") ||
        !RequireElements(group, destination, {batch, size, slices, 4}, "destination")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= size || grid.y >= slices || grid.z >= batch) {
            return;
        }
        const size_t from = Nc4hw4Offset(0, grid.y * 4, grid.x, slices, size);
        const size_t to = Nc4hw4Offset(grid.z, grid.y * 4, grid.x, slices, size);
        for (size_t lane = 0; lane < 4; ++lane) {
            destination.data[to + lane] = source.data[from + lane];
        }
    });
}

}  // namespace

MTL_STANDIN_KERNEL("copy_buffer_2_buffer", CopyBuffer2Buffer);

}  // namespace mtl_standin
