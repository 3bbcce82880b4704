// Copies between blobs of one NC4HW4 half layout.

#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

// "copy_buffer_2_buffer": buffer 0 to buffer 1, both NC4HW4 halves shaped as
// the output of the default record at index 2, on the grid (output_size,
// output_slice, batch); one thread copies the four lanes of one position.
void CopyBuffer2Buffer(KernelGroup& group) {
    const MetalDefaultParams* record = group.Record<MetalDefaultParams>(2);
    BufferView<const uint16_t> source = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> destination = group.Buffer<uint16_t>(1);
    if (!record || group.failed()) {
        return;
    }
    if (record->output_size < 0 || record->output_slice < 0 || record->batch < 0) {
        group.Fail("kernel %s: negative extent in its record", group.kernel().c_str());
        return;
    }
    const size_t size = static_cast<size_t>(record->output_size);
    const size_t slices = static_cast<size_t>(record->output_slice);
    const size_t batch = static_cast<size_t>(record->batch);
    size_t count = 0;
    if (!CheckedProduct({size, slices, batch, 4}, &count)) {
        group.Fail("kernel %s: record extents overflow", group.kernel().c_str());
        return;
    }
    if (!group.Require(source, count, "source") || !group.Require(destination, count, "destination")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= size || grid.y >= slices || grid.z >= batch) {
            return;
        }
        const size_t offset = Nc4hw4Offset(grid.z, grid.y * 4, grid.x, slices, size);
        for (size_t lane = 0; lane < 4; ++lane) {
            destination.data[offset + lane] = source.data[offset + lane];
        }
    });
}

}  // namespace

MTL_STANDIN_KERNEL("copy_buffer_2_buffer", CopyBuffer2Buffer);

}  // namespace mtl_standin
