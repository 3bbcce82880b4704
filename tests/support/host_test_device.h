#ifndef NIMBO_TESTS_SUPPORT_HOST_TEST_DEVICE_H_
#define NIMBO_TESTS_SUPPORT_HOST_TEST_DEVICE_H_

#include <atomic>
#include <cstdint>

#include "krn/core/abstract_device.h"

namespace nimbo_test {

// A made-up device type for the host test device; no real device uses it.
constexpr krni::DeviceType kHostTestDeviceType = static_cast<krni::DeviceType>(0x7002);

// Host memory device for the runtime, mat and converter tests: malloc, free and
// memcpy, blobs sized with the linear size function, mat sizes as the CPU
// device gives them, counters of allocations and frees, and allocation
// failures on demand.
class HostTestDevice : public krni::AbstractDevice {
public:
    explicit HostTestDevice(krni::DeviceType type);

    krni::BlobMemorySizeInfo Calculate(krni::BlobDesc& desc) override;
    using krni::AbstractDevice::Allocate;
    krni::Status Allocate(void** handle, krni::MatType mat_type, krni::DimsVector dims) override;
    krni::Status Allocate(void** handle, krni::BlobMemorySizeInfo& size_info) override;
    krni::Status Free(void* handle) override;
    krni::Status CopyToDevice(krni::BlobHandle* dst, const krni::BlobHandle* src, krni::BlobDesc& desc,
                              void* command_queue) override;
    krni::Status CopyFromDevice(krni::BlobHandle* dst, const krni::BlobHandle* src, krni::BlobDesc& desc,
                                void* command_queue) override;
    krni::AbstractLayerAcc* CreateLayerAcc(krni::LayerType type) override;
    krni::Context* CreateContext(int device_id) override;
    krni::NetworkType ConvertAutoNetworkType() override;

    // Zeroes the counters and ends any planned failure.
    void ResetCounters();

    std::atomic<int> allocations{0};
    std::atomic<int> frees{0};
    std::atomic<int> copies{0};
    std::atomic<int64_t> last_allocation_bytes{0};
    // When not negative: this many more blob allocations succeed, then one
    // fails with KRNERR_INST_ERR.
    std::atomic<int> fail_after{-1};
};

// Registers a HostTestDevice for the type unless a device holds it; returns
// the registered device when it is a HostTestDevice, else null.
HostTestDevice* UseHostTestDevice(krni::DeviceType type = kHostTestDeviceType);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_HOST_TEST_DEVICE_H_
