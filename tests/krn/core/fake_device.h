#ifndef NIMBO_TESTS_KRN_CORE_FAKE_DEVICE_H_
#define NIMBO_TESTS_KRN_CORE_FAKE_DEVICE_H_

#include <atomic>
#include <cstdint>

#include "krn/core/abstract_device.h"

namespace nimbo_test {

// A device type no real device uses.
constexpr krni::DeviceType kFakeDeviceType = static_cast<krni::DeviceType>(0x7700);

// Host memory device for the runtime tests: sizes blobs with the linear size
// function and counts every heap allocation and free.
class FakeDevice : public krni::AbstractDevice {
public:
    explicit FakeDevice(krni::DeviceType type);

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

    void ResetCounters();

    std::atomic<int> allocations{0};
    std::atomic<int> frees{0};
    std::atomic<int64_t> last_allocation_bytes{0};
    // When not negative: this many more allocations succeed, then one fails with 0x6000.
    std::atomic<int> fail_after{-1};
};

// The fake device registered under kFakeDeviceType.
FakeDevice* GetFakeDevice();

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_KRN_CORE_FAKE_DEVICE_H_
