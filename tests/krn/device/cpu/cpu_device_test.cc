/*
 * The tests here pin what the CPU device promises: its registration, how many bytes it allocates,
 * how it copies between handles, and the context it creates. Allocation by mat type ends in the
 * overload that takes a BlobMemorySizeInfo, so a subclass overriding that overload can see the
 * byte count worked out from type and dims. Error cases check the status together with the
 * caller's handle, which a refused request must leave as it was. The registration and context
 * tests go through GetDevice, while the allocation and copy tests use devices of their own.
 */
#include "krn/device/cpu/cpu_device.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "krn/device/cpu/cpu_context.h"
#include "support/spy_layer.h"

namespace krni {
namespace {

// Records the size requests that reach the allocation of bytes.
class RecordingCpuDevice : public CpuDevice {
public:
    // A local instance does not enter the device registry, so recording does not affect what
    // GetDevice returns.
    RecordingCpuDevice() : CpuDevice(DEVICE_NAIVE) {}
    using CpuDevice::Allocate;
    // Overriding one overload hides the others of that name, so the using-declaration above is
    // what keeps the mat type form callable on this class.
    Status Allocate(void** handle, BlobMemorySizeInfo& size_info) override {
        // The size is noted before delegating, so it is recorded even when the base class then
        // refuses the request.
        last_bytes = GetBlobMemoryBytesSize(size_info);
        return CpuDevice::Allocate(handle, size_info);
    }
    // -1 means that no request has arrived yet.
    int64_t last_bytes = -1;
};

// Registering a second CpuDevice for the same device type must not replace the first: the pointer
// obtained before stays the one returned.
TEST(CpuDeviceTest, IsRegisteredForNaiveAndStaysFirst) {
    AbstractDevice* device = GetDevice(DEVICE_NAIVE);
    ASSERT_NE(dynamic_cast<CpuDevice*>(device), nullptr);
    EXPECT_EQ(device->GetDeviceType(), DEVICE_NAIVE);
    EXPECT_EQ(device->ConvertAutoNetworkType(), NETWORK_TYPE_DEFAULT);
    TypeDeviceRegister<CpuDevice> again(DEVICE_NAIVE);
    EXPECT_EQ(GetDevice(DEVICE_NAIVE), device);
}

TEST(CpuDeviceTest, AllocateEdgeCases) {
    CpuDevice device(DEVICE_NAIVE);
    BlobMemorySizeInfo empty;
    empty.data_type = DATA_TYPE_FLOAT;
    empty.dims = {0};
    // A non-null start value makes the nullptr check below prove that the zero-byte request wrote
    // the handle.
    void* handle = &device;
    EXPECT_EQ(device.Allocate(&handle, empty), KRN_OK);
    EXPECT_EQ(handle, nullptr);
    // The cast selects the void** overload, since a bare nullptr would fit BlobHandle* equally
    // well.
    EXPECT_EQ(device.Allocate(static_cast<void**>(nullptr), empty), KRN_OK);
    EXPECT_EQ(device.Free(nullptr), KRN_OK);

    BlobMemorySizeInfo negative;
    // A dimension of -3 makes the byte count negative, which is an error, unlike the zero size
    // above.
    negative.dims = {-3};
    handle = &device;
    Status status = device.Allocate(&handle, negative);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "CpuDevice::Allocate malloc bytes size < 0");
    EXPECT_EQ(handle, &device);

    BlobHandle blob_handle;
    // A stale offset of 8 must be reset by the allocation, or later users would start 8 bytes into
    // the new block.
    blob_handle.bytes_offset = 8;
    BlobMemorySizeInfo some;
    some.dims = {4};
    ASSERT_EQ(device.Allocate(&blob_handle, some), KRN_OK);
    EXPECT_NE(blob_handle.base, nullptr);
    EXPECT_EQ(blob_handle.bytes_offset, 0u);
    EXPECT_EQ(device.Free(blob_handle.base), KRN_OK);
}

// Expected sizes are worked out by hand. NNV12 at 4 x 4 needs 16 luma and 8 chroma bytes, 24 in
// all. NNV21 with dims {2, 3, 2, 2} needs only 2 * 6 = 12 for its planes, yet 24 are expected
// because the product of the dims is larger.
TEST(CpuDeviceTest, MatSizes) {
    struct Case {
        MatType mat_type;
        DimsVector dims;
        int64_t bytes;
    };
    const Case cases[] = {
        {N8UC4, {1, 3, 2, 2}, 16},  // channel dim ignored: four bytes a pixel
        {N8UC3, {1, 3, 2, 2}, 12},
        {NGRAY, {1, 1, 2, 2}, 4},
        {NC_INT32, {2, 5}, 40},
        {NCHW_FLOAT, {1, 2, 2, 2}, 32},
        {RESERVED_INT8_TEST, {1, 2, 2, 2}, 32},
        // At least what the kernels of the mat type write, whatever dims[1] says.
        {N8UC3, {2, 1, 2, 2}, 24},
        {NGRAY, {1, 3, 2, 2}, 12},
        {NNV12, {1, 1, 4, 4}, 24},
        {NNV21, {2, 3, 2, 2}, 24},
        // Dims after the fourth join the plane, as the blob converters count them.
        {N8UC4, {1, 3, 2, 2, 3}, 48},
    };
    RecordingCpuDevice device;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mat_type);
        void* handle = nullptr;
        ASSERT_EQ(device.Allocate(&handle, c.mat_type, c.dims), KRN_OK);
        EXPECT_EQ(device.last_bytes, c.bytes);
        EXPECT_NE(handle, nullptr);
        device.Free(handle);
    }
}

// Sizes beyond INT_MAX are refused. The float case sits right on the edge: 32768 * 16384 * 4 is
// 2147483648, one more than INT_MAX.
TEST(CpuDeviceTest, MatRefusals) {
    struct Case {
        MatType mat_type;
        DimsVector dims;
        const char* message;
    };
    const Case cases[] = {
        {static_cast<MatType>(34), {1, 1, 2, 2}, "cpu dont support mat_type"},
        {N8UC3, {1, 1, 40000, 40000}, "CpuDevice::Allocate mat size too large"},
        {N8UC4, {INT_MAX, 1, INT_MAX, INT_MAX}, "CpuDevice::Allocate mat size too large"},
        {NCHW_FLOAT, {1, 1, 32768, 16384}, "CpuDevice::Allocate mat size too large"},
        {NGRAY, {1, 1, -2, 2}, "CpuDevice::Allocate malloc bytes size < 0"},
    };
    RecordingCpuDevice device;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        void* handle = &device;
        device.last_bytes = -1;
        Status status = device.Allocate(&handle, c.mat_type, c.dims);
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), c.message);
        EXPECT_EQ(handle, &device);
        // Still -1, so the mat overload refused before passing any size on, for the negative dims
        // too.
        EXPECT_EQ(device.last_bytes, -1);
    }
}

TEST(CpuDeviceTest, CopiesHonourOffsets) {
    CpuDevice device(DEVICE_NAIVE);
    std::vector<float> src = {-1, 1, 2, 3, -1};
    std::vector<float> dst(6, 0);
    // Offsets count bytes, not elements: the source starts at its second float and the destination
    // at its third. The -1 on either side of the source values would show up in dst if the copy
    // began early or ran long.
    BlobHandle src_handle{src.data(), sizeof(float)};
    BlobHandle dst_handle{dst.data(), 2 * sizeof(float)};
    BlobDesc desc;
    desc.dims = {1, 3};
    ASSERT_EQ(device.CopyToDevice(&dst_handle, &src_handle, desc, nullptr), KRN_OK);
    EXPECT_EQ(dst, std::vector<float>({0, 0, 1, 2, 3, 0}));
    // Cleared so that the second copy cannot pass on the result of the first.
    dst.assign(6, 0);
    ASSERT_EQ(device.CopyFromDevice(&dst_handle, &src_handle, desc, nullptr), KRN_OK);
    EXPECT_EQ(dst, std::vector<float>({0, 0, 1, 2, 3, 0}));

    BlobHandle missing;
    EXPECT_EQ(device.CopyToDevice(&missing, &src_handle, desc, nullptr), KRNERR_PARAM_ERR);
    // Dims {1, 3} become the single dimension 3.
    EXPECT_EQ(device.Calculate(desc).dims, DimsVector({3}));
}

TEST(CpuDeviceTest, Context) {
    // CreateContext hands ownership to the caller, so the result goes straight into a unique_ptr.
    std::unique_ptr<Context> context(GetDevice(DEVICE_NAIVE)->CreateContext(3));
    auto* cpu = dynamic_cast<CpuContext*>(context.get());
    ASSERT_NE(cpu, nullptr);
    EXPECT_EQ(cpu->GetPrecision(), PRECISION_AUTO);
    EXPECT_TRUE(cpu->GetEnableTuneKernel());
    // The call succeeds without effect: the thread count stays at 1.
    EXPECT_EQ(cpu->SetNumThreads(8), KRN_OK);
    EXPECT_EQ(cpu->GetNumThreads(), 1);
    // Starting from a known pointer shows that GetCommandQueue succeeds without writing its
    // output.
    void* queue = cpu;
    EXPECT_EQ(cpu->GetCommandQueue(&queue), KRN_OK);
    EXPECT_EQ(queue, cpu);
    EXPECT_EQ(cpu->ShareCommandQueue(nullptr), KRN_OK);
    EXPECT_EQ(cpu->LoadLibrary({"x"}), KRN_OK);
    EXPECT_EQ(cpu->OnInstanceForwardBegin(), KRN_OK);
    EXPECT_EQ(cpu->OnInstanceForwardEnd(), KRN_OK);
    EXPECT_EQ(cpu->Synchronize(), KRN_OK);
    int depth = 0;
    // Commit depth is the exception among these calls: both the setter and the getter report an
    // error instead of quietly succeeding.
    EXPECT_EQ(cpu->SetCommandBufferCommitDepth(2), KRNERR_INST_ERR);
    EXPECT_EQ(cpu->GetCommandBufferCommitDepth(&depth), KRNERR_INST_ERR);
}

TEST(CpuDeviceTest, DeviceReportsNoLayoutsOrPrecisions) {
    AbstractDevice* device = GetDevice(DEVICE_NAIVE);
    // Both queries return an object even when there is nothing to report, and the empty list and
    // cleared flags carry the answer.
    EXPECT_TRUE(device->GetImplementedLayout(LAYER_CONVOLUTION)->layouts.empty());
    auto precision = device->GetImplementedPrecision(LAYER_CONVOLUTION);
    EXPECT_FALSE(precision->fp32_implemented || precision->fp16_implemented || precision->bfp16_implemented);
}

}  // namespace
}  // namespace krni
