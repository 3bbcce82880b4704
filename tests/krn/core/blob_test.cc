/*
 * Checks how blob flags are decoded, what a descriptor holds and prints by default, and when a
 * blob frees its memory. A blob either allocates through the device named in its descriptor and
 * owns the result, or wraps a handle from the caller and leaves it alone. The ownership tests
 * follow this through the host device's allocation and free counters, which are shared between
 * tests and so are reset first.
 */
#include "krn/core/blob.h"

#include <gtest/gtest.h>

#include "krn/core/blob_int8.h"
#include "krn/core/data_flag_utils.h"
#include "support/host_test_device.h"

namespace {

using namespace krni;
using nimbo_test::HostTestDevice;
using nimbo_test::kHostTestDeviceType;
using nimbo_test::UseHostTestDevice;

TEST(DataFlagUtilsTest, CombinesAndReadsFlags) {
    struct Case {
        int a, b, min;
    };
    // The smaller low part wins and 0x10000 is kept if either side has it: 0x10002 with 1 gives
    // 0x10001. The 0x20000 bit in the last row is dropped.
    const Case cases[] = {{0x10002, 1, 0x10001}, {2, 2, 2}, {0, 0x10002, 0x10000}, {0x20001, 0x2, 0x1}};
    for (const Case& c : cases) {
        EXPECT_EQ(DataFlagUtils::MinChangeStatus(c.a, c.b), c.min) << std::hex << c.a << " " << c.b;
    }
    EXPECT_EQ(DataFlagUtils::ChangeStatus(0x10002), 2);
    EXPECT_EQ(DataFlagUtils::AllocateInForward(0x10002), 1);
    EXPECT_EQ(DataFlagUtils::AllocateInForward(2), 0);
}

TEST(BlobTest, FlagQueries) {
    Blob blob(BlobDesc{});
    EXPECT_EQ(blob.GetFlag(), 0);
    blob.SetFlag(0x10000);
    EXPECT_TRUE(blob.NeedAllocateInForward());
    EXPECT_FALSE(blob.IsConstant());
    // Setting a flag replaces the old value, so the earlier 0x10000 is gone.
    blob.SetFlag(1);
    EXPECT_FALSE(blob.NeedAllocateInForward());
    EXPECT_TRUE(blob.IsConstant());
}

TEST(BlobTest, DefaultDescriptorAndDescription) {
    BlobDesc desc;
    EXPECT_EQ(desc.device_type, DEVICE_NAIVE);
    EXPECT_EQ(desc.data_type, DATA_TYPE_FLOAT);
    EXPECT_EQ(desc.data_format, DATA_FORMAT_AUTO);
    EXPECT_TRUE(desc.dims.empty());
    // An empty name leaves two spaces in a row, and the data type is printed as its number.
    EXPECT_EQ(desc.description(), "name:  data type: 0 shape: [ ]");

    desc.name = "data";
    desc.data_type = DATA_TYPE_HALF;
    desc.dims = {1, 3, 224, 224};
    EXPECT_EQ(desc.description(true), "name: data data type: 1 shape: [ 1 3 224 224 ]");
}

TEST(BlobTest, OwnMemoryIsFreedOnceOnSetHandle) {
    HostTestDevice* device = UseHostTestDevice();
    device->ResetCounters();
    BlobDesc desc;
    desc.device_type = kHostTestDeviceType;
    desc.dims = {2, 3};
    int external[6] = {};
    {
        Blob blob(desc, true);
        EXPECT_EQ(device->allocations, 1);
        // 2 * 3 floats of 4 bytes.
        EXPECT_EQ(device->last_allocation_bytes, 24);
        EXPECT_NE(blob.GetHandle().base, nullptr);

        blob.SetHandle(BlobHandle{external, 4});
        EXPECT_EQ(device->frees, 1);
        EXPECT_EQ(blob.GetHandle().base, external);
        EXPECT_EQ(blob.GetHandle().bytes_offset, 4u);
        // The blob owns nothing any more, so a second replacement must not free the caller's
        // array.
        blob.SetHandle(BlobHandle{external, 0});
        EXPECT_EQ(device->frees, 1);
    }
    EXPECT_EQ(device->frees, 1);

    // Freed at destruction when never replaced; a wrapped handle is never freed.
    { Blob blob(desc, true); }
    { Blob blob(desc, BlobHandle{external, 0}); }
    // Only the first of the two blobs above allocates, which adds one allocation and one free.
    EXPECT_EQ(device->allocations, 2);
    EXPECT_EQ(device->frees, 2);
}

TEST(BlobTest, AllocationOnUnregisteredDeviceStaysEmpty) {
    HostTestDevice* device = UseHostTestDevice();
    device->ResetCounters();
    BlobDesc desc;
    desc.device_type = DEVICE_OPENCL;
    desc.dims = {4};
    {
        Blob blob(desc, true);
        // A failed allocation shows only as a null base, so callers have to check the handle;
        // construction reports nothing.
        EXPECT_EQ(blob.GetHandle().base, nullptr);
    }
    EXPECT_EQ(device->allocations, 0);
    EXPECT_EQ(device->frees, 0);
}

TEST(BlobTest, SetBlobDescLeavesMemory) {
    int data[4] = {};
    Blob blob(BlobDesc{}, BlobHandle{data, 0});
    BlobDesc desc;
    desc.name = "x";
    desc.data_format = DATA_FORMAT_NC4HW4;
    blob.SetBlobDesc(desc);
    EXPECT_EQ(blob.GetBlobDesc().name, "x");
    EXPECT_EQ(blob.GetBlobDesc().data_format, DATA_FORMAT_NC4HW4);
    EXPECT_EQ(blob.GetHandle().base, data);
}

TEST(BlobInt8Test, ForcesInt8AndHoldsNoResource) {
    BlobDesc desc;
    desc.data_type = DATA_TYPE_FLOAT;
    BlobInt8 blob(desc);
    EXPECT_EQ(blob.GetBlobDesc().data_type, DATA_TYPE_INT8);
    EXPECT_EQ(blob.GetIntResource(), nullptr);

    char data[4] = {};
    BlobInt8 wrapped(desc, BlobHandle{data, 0});
    EXPECT_EQ(wrapped.GetBlobDesc().data_type, DATA_TYPE_INT8);
    // The pointer is only stored and compared, never dereferenced, so any non-null address serves.
    auto* resource = reinterpret_cast<IntScaleResource*>(data);
    wrapped.SetIntResource(resource);
    EXPECT_EQ(wrapped.GetIntResource(), resource);
}

}  // namespace
