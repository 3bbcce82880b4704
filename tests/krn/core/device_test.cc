/*
 * Exercises the device registry, the default behaviour of devices and contexts, and the
 * accelerator base class, on a registered test device. Tests that need memory share that one
 * device, so a test that counts allocations resets its counters first. TestContext and TestAcc
 * override just enough to be created, and the calls under test run in their base classes. TestAcc
 * also records how its base calls it, which is how the tests see query order and early exits.
 */
#include <gtest/gtest.h>

#include <vector>

#include "krn/core/abstract_device.h"
#include "krn/core/abstract_layer_acc.h"
#include "krn/core/blob.h"
#include "krn/core/blob_memory_pool.h"
#include "krn/core/context.h"
#include "krn/core/data_flag_utils.h"
#include "support/host_test_device.h"

namespace {

using namespace krni;
using nimbo_test::HostTestDevice;
using nimbo_test::kHostTestDeviceType;
using nimbo_test::UseHostTestDevice;

TEST(DeviceMapTest, LookupOfUnknownTypeIsNullAndLeavesMapUnchanged) {
    const size_t size = GetGlobalDeviceMap().size();
    // Asked twice because a lookup that inserted an empty entry would change the map on the first
    // call; the size and count below catch that. DEVICE_OPENCL must stay unregistered in this test
    // program.
    EXPECT_EQ(GetDevice(DEVICE_OPENCL), nullptr);
    EXPECT_EQ(GetDevice(DEVICE_OPENCL), nullptr);
    EXPECT_EQ(GetGlobalDeviceMap().size(), size);
    EXPECT_EQ(GetGlobalDeviceMap().count(DEVICE_OPENCL), 0u);
}

TEST(DeviceMapTest, FirstRegistrationStays) {
    AbstractDevice* first = UseHostTestDevice();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetDeviceType(), kHostTestDeviceType);
    // A second registrar for a taken type must not replace the device, since callers such as this
    // test keep the raw pointer from an earlier lookup.
    TypeDeviceRegister<HostTestDevice> again(kHostTestDeviceType);
    EXPECT_EQ(GetDevice(kHostTestDeviceType), first);
}

TEST(DeviceMapTest, EmptyEntryCountsAsAbsent) {
    const DeviceType type = static_cast<DeviceType>(0x7701);
    GetGlobalDeviceMap()[type];  // an entry without a device
    EXPECT_EQ(GetDevice(type), nullptr);
    // An entry whose device is empty must not block a registration, unlike the taken type in
    // FirstRegistrationStays.
    TypeDeviceRegister<HostTestDevice> registrar(type);
    ASSERT_NE(GetDevice(type), nullptr);
    EXPECT_EQ(GetDevice(type)->GetDeviceType(), type);
}

TEST(DeviceTest, BaseDefaultsAndHandleAllocation) {
    HostTestDevice* device = UseHostTestDevice();
    EXPECT_FALSE(device->GetImplementedPrecision(LAYER_CONVOLUTION)->fp16_implemented);
    EXPECT_TRUE(device->GetImplementedLayout(LAYER_CONVOLUTION)->layouts.empty());

    BlobMemorySizeInfo info{DATA_TYPE_FLOAT, {4}};
    BlobHandle handle;
    // Starts at a nonzero offset so that the reset to 0 by a successful allocation shows.
    handle.bytes_offset = 12;
    ASSERT_EQ(device->Allocate(&handle, info), KRN_OK);
    EXPECT_NE(handle.base, nullptr);
    EXPECT_EQ(handle.bytes_offset, 0u);
    device->Free(handle.base);

    // A failed allocation leaves the handle as it was.
    BlobHandle untouched;
    untouched.bytes_offset = 7;
    // Zero makes the very next allocation fail; the offset of 7 must survive it.
    device->fail_after = 0;
    EXPECT_EQ(device->Allocate(&untouched, info), KRNERR_INST_ERR);
    EXPECT_EQ(untouched.base, nullptr);
    EXPECT_EQ(untouched.bytes_offset, 7u);
}

// Stubs the overridden methods and leaves thread count, queue sharing and commit depth to the
// base, whose answers the test checks.
class TestContext : public Context {
public:
    Status LoadLibrary(std::vector<std::string> path) override { return Status(); }
    Status GetCommandQueue(void** command_queue) override { return Status(); }
    Status OnInstanceForwardEnd() override { return Status(); }
    Status Synchronize() override { return Status(); }
};

TEST(ContextTest, FreshSettingsAndUnsupportedBaseOperations) {
    TestContext context;
    EXPECT_EQ(context.GetPrecision(), PRECISION_AUTO);
    EXPECT_TRUE(context.GetEnableTuneKernel());
    EXPECT_EQ(context.GetCachePath(), "");
    EXPECT_EQ(context.GetCacheFilePath(), "");
    EXPECT_EQ(context.SetNumThreads(8), KRN_OK);

    Status status = context.ShareCommandQueue(nullptr);
    EXPECT_EQ(status, KRNERR_INST_ERR);
    EXPECT_EQ(status.message(), "Subclass of Context must implement this func SetCommandQueue");
    int depth = 0;
    EXPECT_EQ(context.SetCommandBufferCommitDepth(2).message(), "Subclass of Context must implement this func");
    EXPECT_EQ(context.GetCommandBufferCommitDepth(&depth), KRNERR_INST_ERR);
}

// Accelerator with settable answers: formats is what it claims to support, asked keeps the blob
// types in query order and infer_calls counts the shape inferences.
class TestAcc : public AbstractLayerAcc {
public:
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override { return Status(); }
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override { return Status(); }
    Status InferRuntimeOutputShape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override {
        ++infer_calls;
        // An unusual code, so seeing it come out of BeforeForward shows that the status was passed
        // through.
        return Status(0x1234, "inferred");
    }
    std::vector<DataFormat> SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) override {
        asked.push_back(blob_type);
        return formats;
    }

    // Order matters: a blob with DATA_FORMAT_AUTO gets the first entry.
    std::vector<DataFormat> formats = {DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW};
    std::vector<BlobType> asked;
    int infer_calls = 0;
};

// The dims 1x3x2x2 give 12 elements, the count behind the byte check in the pool test.
BlobDesc DescWithFormat(DataFormat format) {
    BlobDesc desc;
    desc.device_type = kHostTestDeviceType;
    desc.data_format = format;
    desc.dims = {1, 3, 2, 2};
    return desc;
}

TEST(LayerAccTest, ResolvesDataFormats) {
    struct Case {
        DataFormat given;
        int code;
        DataFormat result;
    };
    // AUTO takes the first supported format, NCHW is second in the list and is kept, and NHWC4 is
    // not listed, so Init fails and leaves the blob's format as given.
    const Case cases[] = {
        {DATA_FORMAT_AUTO, KRN_OK, DATA_FORMAT_NC4HW4},
        {DATA_FORMAT_NCHW, KRN_OK, DATA_FORMAT_NCHW},
        {DATA_FORMAT_NHWC4, KRNERR_DEVICE_DATA_FORMAT, DATA_FORMAT_NHWC4},
    };
    for (const Case& c : cases) {
        TestAcc acc;
        Blob output(DescWithFormat(c.given));
        Status status = acc.Init(nullptr, nullptr, nullptr, {}, {&output});
        EXPECT_EQ(status, c.code) << c.given;
        EXPECT_EQ(output.GetBlobDesc().data_format, c.result) << c.given;
        if (c.code != KRN_OK) {
            EXPECT_EQ(status.message(), "unsupported data format for device acc");
        }
    }
}

TEST(LayerAccTest, EmptySupportListFailsAtFirstOutputBeforeInputs) {
    TestAcc acc;
    acc.formats.clear();
    Blob input(DescWithFormat(DATA_FORMAT_AUTO));
    Blob output0(DescWithFormat(DATA_FORMAT_AUTO));
    Blob output1(DescWithFormat(DATA_FORMAT_AUTO));
    EXPECT_EQ(acc.Init(nullptr, nullptr, nullptr, {&input}, {&output0, &output1}), KRNERR_DEVICE_DATA_FORMAT);
    // A single entry means that Init stopped at output0: neither output1 nor the input was asked
    // about.
    EXPECT_EQ(acc.asked, std::vector<BlobType>{BLOB_OUTPUT});
}

TEST(LayerAccTest, BeforeForwardInfersShapesOnlyWhenFolding) {
    TestAcc acc;
    EXPECT_EQ(acc.BeforeForward({}, {}), KRN_OK);
    EXPECT_EQ(acc.infer_calls, 0);
    acc.SetRuntimeMode(RUNTIME_MODE_CONST_FOLD);
    EXPECT_EQ(acc.BeforeForward({}, {}), 0x1234);
    EXPECT_EQ(acc.infer_calls, 1);
}

TEST(LayerAccTest, RuntimeOutputsTakeFreshMemoryFromThePool) {
    TestAcc acc;
    Blob plain(DescWithFormat(DATA_FORMAT_NCHW));
    Blob runtime(DescWithFormat(DATA_FORMAT_NCHW));
    // The allocate flag is combined with another one, so it must be found among other bits rather
    // than matched as the whole value.
    runtime.SetFlag(DATA_FLAG_ALLOCATE_IN_FORWARD | DATA_FLAG_CHANGE_IF_SHAPE_DIFFER);

    // Without a pool only an output that allocates in forward fails.
    EXPECT_EQ(acc.AllocateRuntimeOutputBlob({}, {&plain}), KRN_OK);
    Status status = acc.AllocateRuntimeOutputBlob({}, {&plain, &runtime});
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "layer acc has no runtime_blob_pool_");

    HostTestDevice* device = UseHostTestDevice();
    // The device is shared with other tests, which may have left counts behind.
    device->ResetCounters();
    {
        Blob1DMemoryPool pool(device);
        acc.SetRuntimeBlobMemoryPool(&pool);
        ASSERT_EQ(acc.AllocateRuntimeOutputBlob({}, {&plain, &runtime}), KRN_OK);
        EXPECT_EQ(plain.GetHandle().base, nullptr);
        EXPECT_NE(runtime.GetHandle().base, nullptr);
        EXPECT_EQ(device->last_allocation_bytes, 12 * 4);
        // A second run does not reuse the first memory.
        ASSERT_EQ(acc.AllocateRuntimeOutputBlob({}, {&runtime}), KRN_OK);
        EXPECT_EQ(device->allocations, 2);

        device->fail_after = 0;
        EXPECT_EQ(acc.AllocateRuntimeOutputBlob({}, {&runtime}), KRNERR_INST_ERR);
    }
    // The pool releases both blocks as it goes out of scope; the failed third request left nothing
    // to free.
    EXPECT_EQ(device->frees, 2);
}

}  // namespace
