/*
 * Implements a device on ordinary host memory that counts its allocations, frees and copies, and
 * can fail a chosen blob allocation. It creates neither layer accelerations nor contexts, so it
 * serves tests of memory handling and not of running layers. The counters belong to the registered
 * device, so they carry over from one user to the next until ResetCounters is called.
 */
#include "support/host_test_device.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace nimbo_test {

HostTestDevice::HostTestDevice(krni::DeviceType type) : krni::AbstractDevice(type) {}

krni::BlobMemorySizeInfo HostTestDevice::Calculate(krni::BlobDesc& desc) {
    return krni::Calculate1DMemorySize(desc);
}

// The size follows from the product of dims and the mat type. Planned failures do not apply here,
// only to the blob overload.
krni::Status HostTestDevice::Allocate(void** handle, krni::MatType mat_type, krni::DimsVector dims) {
    int64_t count = 1;
    for (int dim : dims) {
        count *= dim;
    }
    int64_t bytes = 0;
    switch (mat_type) {
        case krni::N8UC3:
        case krni::NGRAY:
        case krni::NNV21:
        case krni::NNV12:
            // One byte per element, with the channels already in dims: {1, 3, 4, 5} gives 60
            // bytes.
            bytes = count;
            break;
        case krni::N8UC4:
            // Four bytes per pixel whatever channel count dims states: {1, 3, 4, 5} gives 60 / 3 *
            // 4 = 80. The check avoids dividing by a missing or zero channel count and gives 0
            // bytes instead.
            bytes = dims.size() > 1 && dims[1] != 0 ? count / dims[1] * 4 : 0;
            break;
        case krni::NCHW_FLOAT:
        case krni::NC_INT32:
        case krni::RESERVED_BFP16_TEST:
        case krni::RESERVED_FP16_TEST:
        case krni::RESERVED_INT8_TEST:
            bytes = count * 4;
            break;
        default:
            return krni::Status(krni::KRNERR_PARAM_ERR, "cpu dont support mat_type");
    }
    *handle = std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1);
    ++allocations;
    // Records the computed size, which can be 0 although one byte was requested.
    last_allocation_bytes = bytes;
    return krni::Status();
}

krni::Status HostTestDevice::Allocate(void** handle, krni::BlobMemorySizeInfo& size_info) {
    // The test sees the value before the decrement. With 2, two calls succeed, the third finds 0
    // and fails, and the value is then -1, so later calls succeed again.
    if (fail_after >= 0 && fail_after-- == 0) {
        return krni::Status(krni::KRNERR_INST_ERR, "planned allocation failure");
    }
    const int64_t bytes = krni::GetBlobMemoryBytesSize(size_info);
    if (bytes < 0) {
        return krni::Status(krni::KRNERR_PARAM_ERR, "CpuDevice::Allocate malloc bytes size < 0");
    }
    *handle = bytes > 0 ? std::malloc(static_cast<size_t>(bytes)) : nullptr;
    // A blob of zero bytes gets a null handle but is still counted, whereas Free ignores null; the
    // two counters then differ although nothing is left to free.
    ++allocations;
    last_allocation_bytes = bytes;
    return krni::Status();
}

krni::Status HostTestDevice::Free(void* handle) {
    if (handle) {
        ++frees;
        std::free(handle);
    }
    return krni::Status();
}

krni::Status HostTestDevice::CopyToDevice(krni::BlobHandle* dst, const krni::BlobHandle* src, krni::BlobDesc& desc,
                                          void* command_queue) {
    krni::BlobMemorySizeInfo info = Calculate(desc);
    const int64_t bytes = krni::GetBlobMemoryBytesSize(info);
    // The byte count comes from desc alone, so both buffers must hold that much beyond their own
    // offsets.
    std::memcpy(static_cast<char*>(dst->base) + dst->bytes_offset,
                static_cast<const char*>(src->base) + src->bytes_offset, static_cast<size_t>(bytes));
    ++copies;
    return krni::Status();
}

krni::Status HostTestDevice::CopyFromDevice(krni::BlobHandle* dst, const krni::BlobHandle* src, krni::BlobDesc& desc,
                                            void* command_queue) {
    // Both sides are host memory, so the direction makes no difference; this also counts in
    // copies.
    return CopyToDevice(dst, src, desc, command_queue);
}

krni::AbstractLayerAcc* HostTestDevice::CreateLayerAcc(krni::LayerType type) {
    return nullptr;
}

krni::Context* HostTestDevice::CreateContext(int device_id) {
    return nullptr;
}

krni::NetworkType HostTestDevice::ConvertAutoNetworkType() {
    return krni::NETWORK_TYPE_DEFAULT;
}

void HostTestDevice::ResetCounters() {
    allocations = 0;
    frees = 0;
    copies = 0;
    last_allocation_bytes = 0;
    fail_after = -1;
}

HostTestDevice* UseHostTestDevice(krni::DeviceType type) {
    krni::RegisterDeviceIfAbsent(type, [](krni::DeviceType t) -> std::shared_ptr<krni::AbstractDevice> {
        return std::make_shared<HostTestDevice>(t);
    });
    // The cast gives null when a device of another class already holds the type, so callers must
    // check the result.
    return dynamic_cast<HostTestDevice*>(krni::GetDevice(type));
}

}  // namespace nimbo_test
