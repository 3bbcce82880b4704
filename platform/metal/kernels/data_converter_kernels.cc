// Constant uploads: half values in NCHW order (buffer 1) into a blob (buffer
// 0), shaped by the MetalBlobConvertParams at 2. The identity converters copy
// values unchanged; the record's scales and biases are for the mat converters.

#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

struct ConvertExtents {
    size_t size = 0;
    size_t channel = 0;
    size_t slice = 0;
    size_t batch = 0;
};

bool ReadConvertExtents(KernelGroup& group, const MetalBlobConvertParams& record, ConvertExtents* e) {
    return Extents(
        group,
        {{record.size, &e->size}, {record.channel, &e->channel}, {record.slice, &e->slice}, {record.batch, &e->batch}});
}

// "data_converter_nchw_2_nc4hw4_ftype_identity" on the grid (size, slice,
// batch): one thread writes the four lanes of one position, lanes past the
// channel count zero.
void NchwToNc4hw4Identity(KernelGroup& group) {
    const MetalBlobConvertParams* record = group.Record<MetalBlobConvertParams>(2);
    BufferView<uint16_t> destination = group.Buffer<uint16_t>(0);
    BufferView<const uint16_t> source = group.Buffer<const uint16_t>(1);
    ConvertExtents e;
    if (!record || group.failed() || !ReadConvertExtents(group, *record, &e)) {
        return;
    }
    if (!RequireElements(group, source, {e.batch, e.channel, e.size}, "source") ||
        !RequireElements(group, destination, {e.batch, e.slice, e.size, 4}, "destination")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= e.size || grid.y >= e.slice || grid.z >= e.batch) {
            return;
        }
        const size_t to = Nc4hw4Offset(grid.z, grid.y * 4, grid.x, e.slice, e.size);
        for (size_t lane = 0; lane < 4; ++lane) {
            const size_t c = grid.y * 4 + lane;
            destination.data[to + lane] =
                c < e.channel ? source.data[NchwOffset(grid.z, c, grid.x, e.channel, e.size)] : uint16_t(0);
        }
    });
}

// "data_converter_nchw" on the grid (size, channel, batch): an NCHW copy.
void NchwIdentity(KernelGroup& group) {
    const MetalBlobConvertParams* record = group.Record<MetalBlobConvertParams>(2);
    BufferView<uint16_t> destination = group.Buffer<uint16_t>(0);
    BufferView<const uint16_t> source = group.Buffer<const uint16_t>(1);
    ConvertExtents e;
    if (!record || group.failed() || !ReadConvertExtents(group, *record, &e)) {
        return;
    }
    if (!RequireElements(group, source, {e.batch, e.channel, e.size}, "source") ||
        !RequireElements(group, destination, {e.batch, e.channel, e.size}, "destination")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= e.size || grid.y >= e.channel || grid.z >= e.batch) {
            return;
        }
        const size_t at = NchwOffset(grid.z, grid.y, grid.x, e.channel, e.size);
        destination.data[at] = source.data[at];
    });
}

}  // namespace

MTL_STANDIN_KERNEL("data_converter_nchw_2_nc4hw4_ftype_identity", NchwToNc4hw4Identity);
MTL_STANDIN_KERNEL("data_converter_nchw", NchwIdentity);

}  // namespace mtl_standin
