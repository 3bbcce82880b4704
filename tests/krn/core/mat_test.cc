/*
 * Checks who owns the memory behind a Mat and what a Mat answers when it has none. A Mat given
 * only dims allocates through the device of its type and shares the block with its copies; one
 * given a pointer merely borrows it. The fixture uses a host test device that counts allocations
 * and frees, and tests look at the change in those counts since SetUp.
 */
#include "krn/core/mat.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/host_test_device.h"

namespace krni {
namespace {

using nimbo_test::kHostTestDeviceType;

class MatTest : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = nimbo_test::UseHostTestDevice();
        ASSERT_NE(device_, nullptr);
        // The counters may already stand above zero from earlier use of the device, so the tests
        // compare with these starting values.
        allocations_ = device_->allocations;
        frees_ = device_->frees;
    }
    int NewAllocations() const { return device_->allocations - allocations_; }
    int NewFrees() const { return device_->frees - frees_; }

    nimbo_test::HostTestDevice* device_ = nullptr;
    int allocations_ = 0;
    int frees_ = 0;
};

TEST_F(MatTest, AllocatedDataLivesUntilTheLastCopyGoes) {
    auto* first = new Mat(kHostTestDeviceType, N8UC4, {1, 4, 480, 640});
    ASSERT_NE(first->GetData(), nullptr);
    EXPECT_EQ(NewAllocations(), 1);
    // Four one-byte channels per pixel: 480 * 640 * 4 = 1228800 bytes.
    EXPECT_EQ(device_->last_allocation_bytes, 480 * 640 * 4);

    Mat copy = *first;
    EXPECT_EQ(copy.GetData(), first->GetData());
    // The copy still holds the block, so no free may happen here. Assigning an empty Mat to the
    // copy later drops the last reference and frees it once.
    delete first;
    EXPECT_EQ(NewFrees(), 0);
    // Still valid memory for the sanitizers.
    static_cast<unsigned char*>(copy.GetData())[480 * 640 * 4 - 1] = 7;

    copy = Mat();
    EXPECT_EQ(NewFrees(), 1);
}

TEST_F(MatTest, WrappingMatNeverFrees) {
    std::vector<float> buffer(12, 1.0f);
    {
        // The inner scope ends both mats before the counts are read, so a wrong free in a
        // destructor would show.
        Mat wrap(kHostTestDeviceType, NCHW_FLOAT, {1, 3, 2, 2}, buffer.data());
        Mat copy = wrap;
        EXPECT_EQ(copy.GetData(), buffer.data());
    }
    EXPECT_EQ(NewAllocations(), 0);
    EXPECT_EQ(NewFrees(), 0);
}

TEST_F(MatTest, DimAccessorsAnswerZeroOutsideTheDims) {
    // With two dims there is no height or width at index 2 and 3; these, index 5 and a negative
    // index all answer 0.
    Mat mat(kHostTestDeviceType, NCHW_FLOAT, {1, 3});
    EXPECT_EQ(mat.GetBatch(), 1);
    EXPECT_EQ(mat.GetChannel(), 3);
    EXPECT_EQ(mat.GetHeight(), 0);
    EXPECT_EQ(mat.GetWidth(), 0);
    EXPECT_EQ(mat.GetDim(5), 0);
    EXPECT_EQ(mat.GetDim(-1), 0);

    Mat empty(kHostTestDeviceType, N8UC3);
    EXPECT_EQ(empty.GetData(), nullptr);
    EXPECT_TRUE(empty.GetDims().empty());

    Mat default_mat;
    EXPECT_EQ(default_mat.GetDeviceType(), DEVICE_NAIVE);
    EXPECT_EQ(default_mat.GetMatType(), INVALID_MAT_TYPE);
    EXPECT_EQ(default_mat.GetData(), nullptr);
}

TEST_F(MatTest, RequestsThatCannotBeAllocatedLeaveNoData) {
    struct Case {
        const char* what;
        DeviceType device;
        MatType type;
        DimsVector dims;
    };
    // Two negative dims multiply to a positive 12, so a check of the product alone would pass
    // them. 1 * 3 * 32768 * 32768 floats need 12884901888 bytes, beyond INT_MAX. 65536 to the
    // fifth power is 2 to the 80th, which wraps to 0 in 64 bits.
    const std::vector<Case> cases = {
        {"type unknown to the device", kHostTestDeviceType, static_cast<MatType>(7), {1, 1, 1, 1}},
        {"no device for the type", static_cast<DeviceType>(0x7FFF), NCHW_FLOAT, {1, 1, 1, 1}},
        {"two negative dims", kHostTestDeviceType, N8UC3, {1, -3, -2, 2}},
        {"one negative dim", kHostTestDeviceType, NGRAY, {1, 1, -2, 2}},
        {"more than INT_MAX bytes", kHostTestDeviceType, NCHW_FLOAT, {1, 3, 32768, 32768}},
        {"product past 64 bits", kHostTestDeviceType, N8UC3, {65536, 65536, 65536, 65536, 65536}},
    };
    for (const Case& c : cases) {
        Mat mat(c.device, c.type, c.dims);
        EXPECT_EQ(mat.GetData(), nullptr) << c.what;
        // The dims stay as requested even when allocation is refused, so dims alone do not prove
        // that a Mat has data.
        EXPECT_EQ(mat.GetDims(), c.dims) << c.what;
    }
    EXPECT_EQ(NewAllocations(), 0);
}

TEST_F(MatTest, NaiveMatGetsHostMemory) {
    Mat mat(DEVICE_NAIVE, N8UC4, {1, 4, 480, 640});
    ASSERT_NE(mat.GetData(), nullptr);
    // Touches the last byte, so a block shorter than the dims ask for shows under a memory
    // checker.
    static_cast<unsigned char*>(mat.GetData())[480 * 640 * 4 - 1] = 1;
}

TEST(MatConvertParamTest, DefaultsScaleNothing) {
    MatConvertParam param;
    EXPECT_EQ(param.scale, std::vector<float>(4, 1.0f));
    EXPECT_EQ(param.bias, std::vector<float>(4, 0.0f));
    EXPECT_FALSE(param.reverse_channel);

    PasteParam paste;
    EXPECT_EQ(paste.x, 0);
    EXPECT_EQ(paste.y, 0);
}

}  // namespace
}  // namespace krni
