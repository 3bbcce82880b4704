/*
 * Implements a test device on the C heap that registers itself under kFakeDeviceType, counts what
 * it hands out and takes back, and can be told to fail. Tests reach it through GetFakeDevice, call
 * ResetCounters and then compare the counters; copies, layers and contexts are stubs.
 */
#include "fake_device.h"

#include <cstdlib>

namespace nimbo_test {

namespace {

// Registers during static initialisation, so GetFakeDevice can find the device once main runs.
krni::TypeDeviceRegister<FakeDevice> g_fake_device_register(kFakeDeviceType);

}  // namespace

FakeDevice::FakeDevice(krni::DeviceType type) : krni::AbstractDevice(type) {}

krni::BlobMemorySizeInfo FakeDevice::Calculate(krni::BlobDesc& desc) {
    return krni::Calculate1DMemorySize(desc);
}

krni::Status FakeDevice::Allocate(void** handle, krni::MatType mat_type, krni::DimsVector dims) {
    return krni::Status(krni::KRNERR_INST_ERR, "fake device has no mats");
}

krni::Status FakeDevice::Allocate(void** handle, krni::BlobMemorySizeInfo& size_info) {
    // With fail_after at 2, two calls succeed while it drops to 0, the third fails and leaves it
    // at -1, which turns failing off again.
    if (fail_after >= 0 && fail_after-- == 0) {
        return krni::Status(krni::KRNERR_INST_ERR, "fake allocation failure");
    }
    // A size of zero or less still takes one byte, since malloc(0) may return null;
    // last_allocation_bytes keeps the computed size.
    const int64_t bytes = krni::GetBlobMemoryBytesSize(size_info);
    *handle = std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1);
    ++allocations;
    last_allocation_bytes = bytes;
    return krni::Status();
}

krni::Status FakeDevice::Free(void* handle) {
    // Null is not counted, so frees can be matched against allocations.
    if (handle) {
        ++frees;
        std::free(handle);
    }
    return krni::Status();
}

krni::Status FakeDevice::CopyToDevice(krni::BlobHandle* dst, const krni::BlobHandle* src, krni::BlobDesc& desc,
                                      void* command_queue) {
    return krni::Status();
}

krni::Status FakeDevice::CopyFromDevice(krni::BlobHandle* dst, const krni::BlobHandle* src, krni::BlobDesc& desc,
                                        void* command_queue) {
    return krni::Status();
}

krni::AbstractLayerAcc* FakeDevice::CreateLayerAcc(krni::LayerType type) {
    return nullptr;
}

krni::Context* FakeDevice::CreateContext(int device_id) {
    return nullptr;
}

krni::NetworkType FakeDevice::ConvertAutoNetworkType() {
    return krni::NETWORK_TYPE_DEFAULT;
}

void FakeDevice::ResetCounters() {
    allocations = 0;
    frees = 0;
    last_allocation_bytes = 0;
    fail_after = -1;
}

FakeDevice* GetFakeDevice() {
    return static_cast<FakeDevice*>(krni::GetDevice(kFakeDeviceType));
}

}  // namespace nimbo_test
