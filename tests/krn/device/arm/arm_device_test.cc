/*
 * Checks how the ARM device is registered, how it turns a blob description into a byte size, how
 * it allocates blob and mat memory, and what it answers for layer types it does not know. The
 * tests reach the device through Arm(), so they run against the one shared object in the device
 * registry. A size flows from Desc() through Calculate() into Allocate(), and blocks handed out go
 * back through Free(). The expected sizes are written out as numbers, so a change in rounding or
 * padding shows up here.
 */
#include "krn/device/arm/arm_device.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>

#include "krn/core/blob_memory_size_info.h"
#include "krn/device/arm/arm_context.h"

namespace krni {
namespace {

// The cast gives null when nothing, or a device of another class, is registered for DEVICE_ARM;
// the first test asserts on that before the others rely on it.
ArmDevice* Arm() {
    return dynamic_cast<ArmDevice*>(GetDevice(DEVICE_ARM));
}

BlobDesc Desc(DimsVector dims, DataType type, DataFormat format) {
    BlobDesc desc;
    desc.device_type = DEVICE_ARM;
    desc.data_type = type;
    desc.data_format = format;
    desc.dims = std::move(dims);
    return desc;
}

TEST(ArmDeviceTest, RegisteredAtLoad) {
    ASSERT_NE(Arm(), nullptr);
    EXPECT_EQ(Arm()->GetDeviceType(), DEVICE_ARM);
    EXPECT_EQ(Arm()->ConvertAutoNetworkType(), NETWORK_TYPE_DEFAULT);
    // The caller owns the context that CreateContext returns, so it is put in a unique_ptr at
    // once.
    std::unique_ptr<Context> context(Arm()->CreateContext(7));
    EXPECT_NE(dynamic_cast<ArmContext*>(context.get()), nullptr);
}

TEST(ArmDeviceTest, SizesFollowTheLayouts) {
    struct Case {
        DimsVector dims;
        DataType type;
        DataFormat format;
        int elements;
        int64_t bytes;
    };
    // Packed layouts round the channel count up to the pack width, and missing dimensions count as
    // 1. So {2, 9, 1, 1} in NC8HW8 holds 2 * 16 = 32 elements, and {5} in NC4HW4 holds 5 * 4 = 20.
    // AUTO is sized like plain NCHW, and a negative dimension gives -1 elements.
    const Case cases[] = {
        {{1, 3, 2, 2}, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4, 16, 64},
        {{1, 3, 2, 2}, DATA_TYPE_FLOAT, DATA_FORMAT_NCHW, 12, 48},
        {{1, 3, 2, 2}, DATA_TYPE_FLOAT, DATA_FORMAT_AUTO, 12, 48},
        {{2, 9, 1, 1}, DATA_TYPE_HALF, DATA_FORMAT_NC8HW8, 32, 64},
        {{1, 5, 3, 3}, DATA_TYPE_INT8, DATA_FORMAT_NHWC4, 72, 72},
        {{4, 6}, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4, 32, 128},
        {{5}, DATA_TYPE_INT32, DATA_FORMAT_NC4HW4, 20, 80},
        {{}, DATA_TYPE_FLOAT, DATA_FORMAT_NCHW, 1, 4},
        {{}, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4, 4, 16},
        {{1, 2, 2, 2, 3}, DATA_TYPE_BFP16, DATA_FORMAT_NC4HW4, 48, 96},
        // Past INT_MAX elements: held at INT_MAX, which the pools refuse.
        {{1, 70000, 70000, 1}, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4, INT_MAX, int64_t(INT_MAX) * 4},
        {{1, -3, 2, 2}, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4, -1, -4},
    };
    for (const Case& c : cases) {
        BlobDesc desc = Desc(c.dims, c.type, c.format);
        BlobMemorySizeInfo info = Arm()->Calculate(desc);
        // This must stop the test, because dims[0] is read on the next line.
        ASSERT_EQ(info.dims.size(), 1u);
        EXPECT_EQ(info.dims[0], c.elements) << desc.description();
        EXPECT_EQ(info.data_type, c.type);
        EXPECT_EQ(GetBlobMemoryBytesSize(info), c.bytes) << desc.description();
    }
}

TEST(ArmDeviceTest, HandlesStartSixteenBytesIntoAZeroedBlock) {
    BlobDesc desc = Desc({1, 3, 2, 2}, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4);
    BlobMemorySizeInfo info = Arm()->Calculate(desc);
    BlobHandle handle;
    ASSERT_EQ(Arm()->Allocate(&handle, info), KRN_OK);
    ASSERT_NE(handle.base, nullptr);
    EXPECT_EQ(handle.bytes_offset, 16u);
    // 64 data bytes and 64 spare ones, all readable.
    char* block = static_cast<char*>(handle.base);
    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(block[i], 0) << i;
    }
    // A copy moves the packed size between the data starts.
    BlobHandle copy;
    ASSERT_EQ(Arm()->Allocate(&copy, info), KRN_OK);
    // Data begins at base plus bytes_offset, not at base, so both the fill and the comparison
    // below step over 16 bytes.
    float* src = reinterpret_cast<float*>(block + 16);
    for (int i = 0; i < 16; ++i) {
        src[i] = static_cast<float>(i);
    }
    ASSERT_EQ(Arm()->CopyToDevice(&copy, &handle, desc, nullptr), KRN_OK);
    EXPECT_EQ(std::memcmp(static_cast<char*>(copy.base) + 16, src, 64), 0);
    EXPECT_EQ(Arm()->Free(copy.base), KRN_OK);
    EXPECT_EQ(Arm()->Free(handle.base), KRN_OK);
    EXPECT_EQ(Arm()->Free(nullptr), KRN_OK);

    BlobMemorySizeInfo huge;
    huge.data_type = DATA_TYPE_FLOAT;
    huge.dims = {INT_MAX};
    // A non-null starting value lets the test see that a refused allocation leaves the caller's
    // pointer as it was.
    void* refused = &huge;
    Status status = Arm()->Allocate(&refused, huge);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "ArmDevice::Allocate size too large");
    EXPECT_EQ(refused, &huge);
    // The cast selects the void** overload; a null output pointer is accepted and reported as
    // success.
    EXPECT_EQ(Arm()->Allocate(static_cast<void**>(nullptr), info), KRN_OK);
}

TEST(ArmDeviceTest, MatMemoryCoversWhatItsKernelsWrite) {
    struct Case {
        MatType type;
        DimsVector dims;
        size_t bytes;
    };
    // Four-byte room is expected even for three-channel and grey pixels: 480 * 640 * 4 = 1228800
    // and 3 * 3 * 4 = 36. NNV12 takes 3/2 bytes per pixel, so two 4x4 images need 2 * 24 = 48.
    const Case cases[] = {
        {N8UC3, {1, 3, 480, 640}, 1228800},
        {N8UC4, {2, 4, 2, 2}, 32},
        // dims[1] is the caller's word: the type decides what is written.
        {N8UC4, {1, 1, 2, 2}, 16},
        {NGRAY, {1, 1, 3, 3}, 36},
        {NNV12, {2, 0, 4, 4}, 48},
        {NCHW_FLOAT, {1, 3, 2, 2}, 48},
        {NC_INT32, {1, 2, 1, 1}, 8},
        {RESERVED_FP16_TEST, {1, 3, 1, 1}, 6},
    };
    for (const Case& c : cases) {
        void* block = nullptr;
        ASSERT_EQ(Arm()->Allocate(&block, c.type, c.dims), KRN_OK) << c.type;
        ASSERT_NE(block, nullptr);
        // Writing every byte plus the spare ones is what ASan checks here.
        std::memset(block, 1, c.bytes + 64);
        Arm()->Free(block);
    }
    void* block = nullptr;
    // 4 * 40000 * 40000 is 6.4 billion bytes, past INT_MAX. The negative height is refused with
    // the same code, and block stays null both times.
    EXPECT_EQ(Arm()->Allocate(&block, N8UC4, {1, 4, 40000, 40000}), KRNERR_PARAM_ERR);
    EXPECT_EQ(Arm()->Allocate(&block, N8UC4, {1, 4, -1, 2}), KRNERR_PARAM_ERR);
    EXPECT_EQ(block, nullptr);
}

TEST(ArmDeviceTest, UnregisteredTypesGetNothingAndFreshRecords) {
    const LayerType unknown = static_cast<LayerType>(9097);
    EXPECT_EQ(Arm()->CreateLayerAcc(unknown), nullptr);
    auto layout = Arm()->GetImplementedLayout(unknown);
    ASSERT_NE(layout, nullptr);
    EXPECT_TRUE(layout->layouts.empty());
    // Changing the returned record and asking again shows that the caller got its own object, not
    // one shared between calls.
    layout->layouts.push_back(DATA_FORMAT_NCHW);
    EXPECT_TRUE(Arm()->GetImplementedLayout(unknown)->layouts.empty());
    // The lookup must not insert an entry for the unknown type, as operator[] on a map would.
    EXPECT_EQ(ArmDevice::GetLayerLayoutMap().count(unknown), 0u);
    EXPECT_FALSE(Arm()->GetImplementedPrecision(unknown)->fp16_implemented);
    EXPECT_EQ(ArmDevice::GetLayerPrecisionMap().count(unknown), 0u);
}

}  // namespace
}  // namespace krni
