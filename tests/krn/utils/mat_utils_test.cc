/*
 * Checks how MatUtils validates requests and fills in missing sizes before handing them to a
 * device converter, using a fake converter that does no pixel work. The fake is registered for
 * kDeviceX and writes what it received into the global g_call, which the fixture resets before
 * each test; kDeviceY can hold mats but has no converter, which exercises the lookup failure. The
 * later tests need no converter: they cover byte sizes, resize tables, the affine inverse and data
 * type lookups.
 */
#include "krn/utils/mat_utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "krn/core/mat_converter_acc.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/utils/mat_converter_utils.h"
#include "support/host_test_device.h"

namespace krni {
namespace {

// Made-up device types: X has a fake mat converter, Y has none.
const DeviceType kDeviceX = static_cast<DeviceType>(0x7001);
const DeviceType kDeviceY = static_cast<DeviceType>(0x7003);

// Tests compare messages in full, so the line break, the space and the tab are part of the
// expected text.
const char kIncompatible[] =
    "Incompatible param and dst size.\n \tSet compatible param and dst size, or set dst mat data to null and let krn "
    "infer dst size.";

// What the last fake acceleration call saw.
struct Call {
    // Keeps its default until a converter call is recorded, so comparing it afterwards tells
    // whether a refused request ever reached the converter.
    std::string op;
    DeviceType acc_device = DEVICE_NAIVE;
    ResizeParam resize;
    CropParam crop;
    DimsVector dst_dims;
    // Sampled during the call, so it shows that the destination was allocated before the converter
    // ran, not merely by the time MatUtils returned.
    bool dst_has_data = false;
};
// Shared by all converter instances, because tests never hold the instance that MatUtils uses and
// can see its calls only through this global.
Call g_call;

class FakeMatConverterAcc : public MatConverterAcc {
public:
    explicit FakeMatConverterAcc(DeviceType device) : device_(device) {}
    Status Copy(Mat& src, Mat& dst, void*) override { return Record("Copy", dst); }
    Status Resize(Mat& src, Mat& dst, ResizeParam param, void*) override {
        // Resize and Crop keep their param because MatUtils may replace the sizes or scales in it;
        // the other operations record only the common fields.
        g_call.resize = param;
        return Record("Resize", dst);
    }
    Status Crop(Mat& src, Mat& dst, CropParam param, void*) override {
        g_call.crop = param;
        return Record("Crop", dst);
    }
    Status WarpAffine(Mat& src, Mat& dst, WarpAffineParam, void*) override { return Record("WarpAffine", dst); }
    Status CvtColor(Mat& src, Mat& dst, ColorConversionType, void*) override { return Record("CvtColor", dst); }
    Status ResizeAndPaste(Mat& src, Mat& dst, ResizeParam, PasteParam, void*) override {
        return Record("ResizeAndPaste", dst);
    }
    Status ConcatMatWithBatch(std::vector<Mat>&, Mat& dst, void*) override { return Record("Concat", dst); }
    Status CopyMakeBorder(Mat& src, Mat& dst, CopyMakeBorderParam, void*) override {
        return Record("CopyMakeBorder", dst);
    }

private:
    // Returns a default Status, which the tests see as KRN_OK, so any error in a test comes from
    // the checks in MatUtils and not from the fake.
    Status Record(const char* op, Mat& dst) {
        g_call.op = op;
        g_call.acc_device = device_;
        g_call.dst_dims = dst.GetDims();
        g_call.dst_has_data = dst.GetData() != nullptr;
        return Status();
    }
    DeviceType device_;
};

class FakeMatConverterAccCreater : public MatConverterAccCreater {
public:
    std::shared_ptr<MatConverterAcc> CreateMatConverterAcc() override {
        return std::make_shared<FakeMatConverterAcc>(kDeviceX);
    }
};

class MatUtilsTest : public ::testing::Test {
protected:
    // Runs once, before the first fixture test. Both devices need the host test device so that
    // mats can be allocated on them, but a converter creator is registered for kDeviceX alone.
    static void SetUpTestSuite() {
        nimbo_test::UseHostTestDevice(kDeviceX);
        nimbo_test::UseHostTestDevice(kDeviceY);
        MatConverterManager::Shared()->RegisterMatConverterAccCreater(kDeviceX,
                                                                      std::make_shared<FakeMatConverterAccCreater>());
    }
    // Without this reset, a record left by an earlier test could satisfy a later check or break
    // the ones that expect no call.
    void SetUp() override { g_call = Call(); }

    // The channel dim is 3 whatever the type, so an N8UC4 or NNV12 image from here carries a dim
    // that differs from its pixel layout. Some tests below rely on that.
    Mat Image(DeviceType device = kDeviceX, MatType type = N8UC3, int height = 480, int width = 640) {
        return Mat(device, type, {1, 3, height, width});
    }
};

TEST_F(MatUtilsTest, ResizeInfersTheDestinationFromTheScales) {
    Mat src = Image();
    Mat dst(kDeviceX, N8UC3);
    ASSERT_EQ(MatUtils::Resize(src, dst, ResizeParam{0.5f, 0.5f, INTERP_BILINEAR}, nullptr), KRN_OK);
    EXPECT_EQ(g_call.op, "Resize");
    EXPECT_EQ(dst.GetDims(), (DimsVector{1, 3, 240, 320}));
    EXPECT_TRUE(g_call.dst_has_data);

    Mat third(kDeviceX, N8UC3);
    // Sizes are rounded, not truncated: 640 * 0.3333 = 213.3 gives 213, and 480 * 0.3333 = 159.98
    // gives 160.
    ASSERT_EQ(MatUtils::Resize(src, third, ResizeParam{0.3333f, 0.3333f, INTERP_NEAREST}, nullptr), KRN_OK);
    EXPECT_EQ(third.GetWidth(), 213);
    EXPECT_EQ(third.GetHeight(), 160);
}

TEST_F(MatUtilsTest, ResizeTakesTheScalesFromTheDestination) {
    Mat src = Image();
    Mat dst(kDeviceX, N8UC3, {1, 3, 50, 100});
    ASSERT_EQ(MatUtils::Resize(src, dst, ResizeParam{0.0f, 0.0f, INTERP_NEAREST}, nullptr), KRN_OK);
    // With zero scales the ratio is destination over source, 100 / 640 = 0.15625 for the width.
    // The division is done in double and then narrowed, and the exact float comparison depends on
    // that order.
    EXPECT_EQ(g_call.resize.scale_w, static_cast<float>(100.0 / 640));
    EXPECT_EQ(g_call.resize.scale_h, static_cast<float>(50.0 / 480));

    Mat empty(kDeviceX, N8UC3);
    EXPECT_EQ(MatUtils::Resize(src, empty, ResizeParam(), nullptr).message(),
              "both dsize and param scale have zero or negnative value");
}

TEST_F(MatUtilsTest, DestinationWithDataMustHaveTheAskedSize) {
    Mat src = Image();
    Mat wrong(kDeviceX, N8UC3, {1, 3, 10, 10});
    // The rest of the test needs real data here: a destination without data would be resized to
    // fit instead of being refused.
    ASSERT_NE(wrong.GetData(), nullptr);
    Status status = MatUtils::Resize(src, wrong, ResizeParam{0.5f, 0.5f, INTERP_NEAREST}, nullptr);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), kIncompatible);
    EXPECT_EQ(MatUtils::Crop(src, wrong, CropParam{0, 0, 20, 20}, nullptr).message(), kIncompatible);
    EXPECT_EQ(MatUtils::CopyMakeBorder(src, wrong, CopyMakeBorderParam{1, 1, 1, 1, 0, 0.0f}, nullptr).message(),
              kIncompatible);
    EXPECT_EQ(g_call.op, "");

    // The same request into an empty destination succeeds.
    Mat sized(kDeviceX, N8UC3, {1, 3, 10, 10}, nullptr);
    EXPECT_EQ(MatUtils::Resize(src, sized, ResizeParam{0.5f, 0.5f, INTERP_NEAREST}, nullptr), KRN_OK);
    EXPECT_EQ(sized.GetDims(), (DimsVector{1, 3, 240, 320}));
}

// Each request breaks a single rule and is otherwise valid, so the message identifies the check
// that fired. The last assertion confirms that none of them got as far as the converter.
TEST_F(MatUtilsTest, PairChecksComeFirst) {
    Mat src = Image();
    Mat other_device(kDeviceY, N8UC3);
    Mat other_type(kDeviceX, N8UC4);
    // The null pointer skips allocation, which lets a mat with zero height exist for the source
    // size check.
    Mat zero_size(kDeviceX, N8UC3, {1, 3, 0, 640}, nullptr);
    Mat dst(kDeviceX, N8UC3);
    ResizeParam half{0.5f, 0.5f, INTERP_NEAREST};
    EXPECT_EQ(MatUtils::Resize(src, other_device, half, nullptr).message(), "src and dst DeviceType not equal");
    EXPECT_EQ(MatUtils::Resize(src, other_type, half, nullptr).message(), "src and dst MatType not equal");
    Status status = MatUtils::Resize(zero_size, dst, half, nullptr);
    EXPECT_EQ(status, KRNERR_INVALID_SIZE);
    EXPECT_EQ(status.message(), "src size is zero or negnative");
    // One negative side is enough for refusal, even with the other three at zero.
    EXPECT_EQ(MatUtils::CopyMakeBorder(src, dst, CopyMakeBorderParam{0, -1, 0, 0, 0, 0.0f}, nullptr).message(),
              "border size is negnative");
    EXPECT_EQ(g_call.op, "");
}

TEST_F(MatUtilsTest, CropSizeComesFromTheParamOrTheDestination) {
    Mat src = Image();
    Mat dst(kDeviceX, N8UC3, {1, 3, 20, 30}, nullptr);
    // A width of 0 makes the whole param size void: the height of 40 is dropped as well, and both
    // values come from the 20 x 30 destination.
    ASSERT_EQ(MatUtils::Crop(src, dst, CropParam{5, 6, 0, 40}, nullptr), KRN_OK);
    EXPECT_EQ(g_call.crop.width, 30);
    EXPECT_EQ(g_call.crop.height, 20);
    EXPECT_TRUE(g_call.dst_has_data);

    Mat sized(kDeviceX, N8UC3);
    // The param lists width before height, while dims hold height before width, so 64, 32 becomes
    // {1, 3, 32, 64}.
    ASSERT_EQ(MatUtils::Crop(src, sized, CropParam{0, 0, 64, 32}, nullptr), KRN_OK);
    EXPECT_EQ(sized.GetDims(), (DimsVector{1, 3, 32, 64}));

    Mat empty(kDeviceX, N8UC3);
    EXPECT_EQ(MatUtils::Crop(src, empty, CropParam{0, 0, 0, 0}, nullptr).message(),
              "both dsize and param size have zero or negnative value");
}

TEST_F(MatUtilsTest, CvtColorSizesTheDestinationByTheConversion) {
    Mat src = Image(kDeviceX, NNV12, 4, 6);
    Mat dst(kDeviceX, N8UC4);
    ASSERT_EQ(MatUtils::CvtColor(src, dst, CVT_NV12_TO_BGRA, nullptr), KRN_OK);
    // The 4 channels come from the BGRA target of the conversion, since the source dims say 3;
    // height and width are carried over.
    EXPECT_EQ(dst.GetDims(), (DimsVector{1, 4, 4, 6}));

    Mat three(kDeviceX, N8UC4, {1, 3, 4, 6});
    // This destination already owns data for 3 channels, so it cannot be enlarged to the 4 that
    // BGRA needs.
    EXPECT_EQ(MatUtils::CvtColor(src, three, CVT_NV12_TO_BGRA, nullptr).message(), "cvt color dst size too small");
    EXPECT_EQ(MatUtils::CvtColor(src, dst, static_cast<ColorConversionType>(9), nullptr).message(),
              "color conversion type not supported");
}

TEST_F(MatUtilsTest, WarpAffineGivesAnEmptyDestinationTheSourceDims) {
    Mat src = Image(kDeviceX, N8UC4, 8, 12);
    Mat dst(kDeviceX, N8UC4);
    ASSERT_EQ(MatUtils::WarpAffine(src, dst, WarpAffineParam(), nullptr), KRN_OK);
    // The dims are copied as they stand, including the channel dim of 3 on an N8UC4 source, and
    // are not derived from the mat type.
    EXPECT_EQ(dst.GetDims(), src.GetDims());
    EXPECT_EQ(g_call.op, "WarpAffine");
}

TEST_F(MatUtilsTest, CopyUsesTheConverterOfTheNonCpuSide) {
    std::vector<uint8_t> pixels(3 * 4 * 4);
    // The mat wraps the 48 bytes of the vector, so pixels has to outlive host.
    Mat host(DEVICE_NAIVE, N8UC3, {1, 3, 4, 4}, pixels.data());
    Mat on_x = Image(kDeviceX, N8UC3, 4, 4);
    Mat on_y = Image(kDeviceY, N8UC3, 4, 4);

    Mat to_x(kDeviceX, N8UC3, {1, 3, 4, 4}, nullptr);
    ASSERT_EQ(MatUtils::Copy(host, to_x, nullptr), KRN_OK);
    // The source is on DEVICE_NAIVE, so the converter is taken from the destination's device.
    EXPECT_EQ(g_call.acc_device, kDeviceX);
    EXPECT_TRUE(g_call.dst_has_data);

    // Clears the record of the first copy, which would otherwise satisfy the check on op below by
    // itself.
    g_call = Call();
    ASSERT_EQ(MatUtils::Copy(on_x, host, nullptr), KRN_OK);
    EXPECT_EQ(g_call.op, "Copy");

    EXPECT_EQ(MatUtils::Copy(on_x, on_y, nullptr).message(),
              "src and dst DeviceType need be equal or one is device cpu");
    // Equal devices pass the pair check, so this failure comes from the converter lookup.
    EXPECT_EQ(MatUtils::Copy(on_y, on_y, nullptr), KRNERR_NO_CONVERTER);
    Mat other_dims(kDeviceX, N8UC3, {1, 3, 4, 5}, nullptr);
    EXPECT_EQ(MatUtils::Copy(on_x, other_dims, nullptr).message(), "src and dst dims not equal");
}

TEST_F(MatUtilsTest, ConcatChecksEveryMatAgainstTheFirst) {
    Mat dst(kDeviceX, N8UC3);
    std::vector<Mat> none;
    EXPECT_EQ(MatUtils::ConcatMatWithBatch(none, dst, nullptr).message(), "input mat vector size is 0");
    const Mat first = Image(kDeviceX, N8UC3, 4, 4);
    struct Case {
        Mat second;
        const char* message;
    };
    // Every second mat differs from the first in one property only, so each message can be tied to
    // one check. Their data pointers are null, and the mismatch is still what gets reported.
    const std::vector<Case> cases = {
        {Mat(kDeviceY, N8UC3, {1, 3, 4, 4}, nullptr), "the device type of input mat vector is not same"},
        {Mat(kDeviceX, N8UC4, {1, 3, 4, 4}, nullptr), "the mat type of input mat vector is not same"},
        {Mat(kDeviceX, N8UC3, {1, 4, 4, 4}, nullptr), "the channel of input mat vector is not same"},
        {Mat(kDeviceX, N8UC3, {1, 3, 5, 4}, nullptr), "the height of input mat vector is not same"},
        {Mat(kDeviceX, N8UC3, {1, 3, 4, 5}, nullptr), "the width of input mat vector is not same"},
    };
    for (const Case& c : cases) {
        std::vector<Mat> mats = {first, c.second};
        EXPECT_EQ(MatUtils::ConcatMatWithBatch(mats, dst, nullptr).message(), c.message);
    }
    std::vector<Mat> same = {first, first};
    EXPECT_EQ(MatUtils::ConcatMatWithBatch(same, dst, nullptr), KRN_OK);
    EXPECT_EQ(g_call.op, "Concat");
}

TEST_F(MatUtilsTest, DevicesWithoutConverterFail) {
    Mat src = Image(kDeviceY);
    Mat dst(kDeviceY, N8UC3);
    // The arguments are the ones that succeed on kDeviceX, which leaves the missing converter as
    // the only cause of failure.
    Status status = MatUtils::Resize(src, dst, ResizeParam{0.5f, 0.5f, INTERP_NEAREST}, nullptr);
    EXPECT_EQ(status, KRNERR_NO_CONVERTER);
    EXPECT_EQ(status.message(), "image converter is nil, check device type");
}

TEST(MatByteSizeTest, SizesByMatType) {
    struct Case {
        MatType type;
        DimsVector dims;
        int bytes;
    };
    // The 8-bit image types take their channel count from the type: N8UC4 with a channel dim of 1
    // is 2 * 4 * 4 * 6 = 192 bytes. NCHW_FLOAT uses the dim, 2 * 5 * 4 * 6 * 4 = 960. The NV
    // formats take one and a half bytes per pixel, so 4 x 6 gives 36.
    const std::vector<Case> cases = {
        {N8UC3, {2, 3, 4, 6}, 144},
        {N8UC4, {2, 1, 4, 6}, 192},
        {NGRAY, {2, 1, 4, 6}, 48},
        {NCHW_FLOAT, {2, 5, 4, 6}, 960},
        {NNV12, {1, 3, 4, 6}, 36},
        {NNV21, {2, 3, 4, 6}, 72},
        // The raw types by element size; missing dims count 1, further dims join the plane.
        {NC_INT32, {2, 3}, 24},
        {RESERVED_BFP16_TEST, {1, 3, 2, 2}, 24},
        {RESERVED_FP16_TEST, {1, 1, 2, 2}, 8},
        {RESERVED_INT8_TEST, {1, 3, 2, 2}, 12},
        {NCHW_FLOAT, {1, 10}, 40},
        {N8UC3, {2, 3, 2, 2, 2}, 48},
        {NGRAY, {3}, 3},
    };
    for (const Case& c : cases) {
        Mat mat(DEVICE_NAIVE, c.type, c.dims, nullptr);
        // Starting from -1 in each round proves that the call wrote the result, as no case expects
        // that value.
        int bytes = -1;
        ASSERT_EQ(MatUtils::GetMatByteSize(mat, bytes), KRN_OK) << c.type;
        EXPECT_EQ(bytes, c.bytes) << c.type;
    }
    // Shared by the failing calls below; its unchanged value at the end shows that an error leaves
    // the output alone.
    int untouched = -5;
    // The height of 5 is odd, and half-height chroma needs even sizes.
    Mat odd(DEVICE_NAIVE, NNV12, {1, 3, 5, 4}, nullptr);
    EXPECT_EQ(MatUtils::GetMatByteSize(odd, untouched).message(), "invaild width or height for YUV");
    Mat other(DEVICE_NAIVE, INVALID_MAT_TYPE, {1, 3, 4, 4}, nullptr);
    EXPECT_EQ(MatUtils::GetMatByteSize(other, untouched).message(), "not support this mat type");
    // The first product is 2^64 and would wrap to 0 in 64 bits. The second is 2^29 floats or 2^31
    // bytes, one past INT_MAX. The third multiplies to a positive 48 bytes, yet its negative dims
    // are still refused.
    for (const DimsVector& dims :
         {DimsVector{65536, 65536, 65536, 65536}, DimsVector{1, 1, 32768, 16384}, DimsVector{1, -3, -2, 2}}) {
        Mat bad(DEVICE_NAIVE, NCHW_FLOAT, dims, nullptr);
        EXPECT_EQ(MatUtils::GetMatByteSize(bad, untouched).message(), "mat byte size out of range");
    }
    EXPECT_EQ(untouched, -5);
}

TEST(MatConverterUtilsTest, CheckMatConverterParamsAllocatesTheDestination) {
    // This is a plain TEST, so the fixture's suite setup cannot be counted on and the device is
    // installed here.
    nimbo_test::UseHostTestDevice(kDeviceX);
    Mat no_data(kDeviceX, N8UC3, {1, 3, 2, 2}, nullptr);
    Mat dst(kDeviceX, N8UC3, {1, 3, 2, 2}, nullptr);
    Status status = CheckMatConverterParams(no_data, dst, true);
    EXPECT_EQ(status, KRNERR_NULL_PARAM);
    EXPECT_EQ(status.message(), "input mat is null");

    Mat src(kDeviceX, N8UC3, {1, 3, 2, 2});
    // Differs from the accepted dst below only in its device, so the device is what gets it
    // refused.
    Mat naive_dst(DEVICE_NAIVE, N8UC3, {1, 3, 2, 2}, nullptr);
    EXPECT_EQ(CheckMatConverterParams(src, naive_dst, true).message(), "src and dst mat type must be same");
    ASSERT_EQ(CheckMatConverterParams(src, dst, true), KRN_OK);
    EXPECT_NE(dst.GetData(), nullptr);

    // A destination the device cannot allocate is refused, not handed on empty.
    Mat unallocatable(kDeviceX, static_cast<MatType>(7), {1, 3, 2, 2}, nullptr);
    EXPECT_EQ(CheckMatConverterParams(src, unallocatable, true).message(), "dst mat allocation failed");
}

// Sample centres map to (i + 0.5) * 0.5 - 0.5, that is -0.25, 0.25, 0.75 and 1.25. Weights are
// pairs that sum to 2048, so 0.25 gives 1536 and 512. The ends clamp to a full weight on one
// source sample, and the position stays at 0 so that its right neighbour is still inside the two
// samples.
TEST(MatConverterUtilsTest, PositionAndRatioOfAnUpscale) {
    int position[4];
    short ratio[8];
    CalculatePositionAndRatio(4, 0.5, 2, 3, position, ratio);
    EXPECT_EQ(std::vector<int>(position, position + 4), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(std::vector<short>(ratio, ratio + 8), (std::vector<short>{2048, 0, 1536, 512, 512, 1536, 0, 2048}));

    unsigned char mask[4];
    CalculatePositionAndMask(4, 0.5, 2, 3, position, mask);
    // The mask is 255 where the first neighbour has the larger weight and 0 where the second does.
    EXPECT_EQ(std::vector<unsigned char>(mask, mask + 4), (std::vector<unsigned char>{255, 255, 0, 0}));
}

// One block holds 4 column positions and 6 row positions as ints, followed by 8 column weights and
// 12 row weights as shorts. The caller owns it and releases it with free.
TEST(MatConverterUtilsTest, ResizeBufferLayout) {
    int* buf = nullptr;
    GetResizeBuf(2, 3, 4, 6, 3, &buf);
    ASSERT_NE(buf, nullptr);
    int position[4];
    short ratio[8];
    CalculatePositionAndRatio(4, 0.5, 2, 3, position, ratio);
    EXPECT_EQ(std::vector<int>(buf, buf + 4), std::vector<int>(position, position + 4));
    const short* weights = reinterpret_cast<const short*>(buf + 10);
    EXPECT_EQ(std::vector<short>(weights, weights + 8), std::vector<short>(ratio, ratio + 8));
    int rows[6];
    short row_ratio[12];
    // Rows are computed with a channel count of 1, while the columns above use 3.
    CalculatePositionAndRatio(6, 0.5, 3, 1, rows, row_ratio);
    EXPECT_EQ(std::vector<int>(buf + 4, buf + 10), std::vector<int>(rows, rows + 6));
    EXPECT_EQ(std::vector<short>(weights + 8, weights + 20), std::vector<short>(row_ratio, row_ratio + 12));
    std::free(buf);

    GetResizeBufNearset(2, 3, 4, 6, 3, &buf);
    ASSERT_NE(buf, nullptr);
    const unsigned char* masks = reinterpret_cast<const unsigned char*>(buf + 10);
    EXPECT_EQ(masks[2], 0);
    EXPECT_EQ(masks[16], 255);  // first row mask, 4 * w bytes after the column masks
    std::free(buf);
}

TEST(MatConverterUtilsTest, InterTableIsLinear) {
    float tab[8];
    InitInterTab1D(tab, 4);
    // Entry i is the pair 1 - i/4 and i/4, so four steps fill eight floats.
    EXPECT_EQ(std::vector<float>(tab, tab + 8), (std::vector<float>{1, 0, 0.75f, 0.25f, 0.5f, 0.5f, 0.25f, 0.75f}));
}

TEST(MatConverterUtilsTest, WarpAffineMatrixInverse) {
    const float identity[2][3] = {{1, 0, 0}, {0, 1, 0}};
    double inverse[6];
    WarpAffineMatrixInverse(identity, inverse);
    EXPECT_EQ(std::vector<double>(inverse, inverse + 6), (std::vector<double>{1, 0, 0, 0, 1, 0}));

    // The determinant is 2 * 2 - 4 * 1 = 0, so no inverse exists and all six outputs are set to
    // zero.
    const float singular[2][3] = {{2, 4, 1}, {1, 2, 3}};
    WarpAffineMatrixInverse(singular, inverse);
    for (double v : inverse) {
        EXPECT_EQ(v, 0.0);
    }

    // A fixed seed keeps the matrix the same from run to run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-3.0f, 3.0f);
    float m[2][3];
    for (auto& row : m) {
        for (float& v : row) {
            v = dist(rng);
        }
    }
    WarpAffineMatrixInverse(m, inverse);
    cv::Mat forward(2, 3, CV_64F);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            forward.at<double>(r, c) = m[r][c];
        }
    }
    cv::Mat expected;
    cv::invertAffineTransform(forward, expected);
    for (int i = 0; i < 6; ++i) {
        // The inverse is a flat row-major 2 x 3 array, so i = 5 is row 1, column 2. OpenCV's
        // result serves as the reference, within a small tolerance for rounding.
        EXPECT_NEAR(inverse[i], expected.at<double>(i / 3, i % 3), 1e-6) << i;
    }
}

TEST(MatConverterUtilsTest, ElementSizeAndResourceDataType) {
    const std::vector<std::pair<MatType, int>> sizes = {
        {NCHW_FLOAT, 4},
        {NC_INT32, 4},
        {N8UC3, 1},
        {NNV12, 1},
        {RESERVED_INT8_TEST, 1},
        {RESERVED_BFP16_TEST, 2},
        {RESERVED_FP16_TEST, 2},
        {static_cast<MatType>(7), 0},
    };
    for (const auto& entry : sizes) {
        Mat mat(DEVICE_NAIVE, entry.first);
        EXPECT_EQ(GetMatElementSize(&mat), entry.second) << entry.first;
    }

    EXPECT_EQ(GetNetResourceDataType(nullptr), DATA_TYPE_FLOAT);
    NetResource resource;
    auto conv = std::make_shared<ConvLayerResource>();
    conv->filter_handle.SetDataType(DATA_TYPE_FLOAT);
    resource.layer_resources["conv0"] = conv;
    // A null entry has to be skipped, not dereferenced.
    resource.layer_resources["empty"] = nullptr;
    EXPECT_EQ(GetNetResourceDataType(&resource), DATA_TYPE_FLOAT);
    auto half_conv = std::make_shared<ConvLayerResource>();
    half_conv->filter_handle.SetDataType(DATA_TYPE_HALF);
    resource.layer_resources["conv1"] = half_conv;
    // One half-precision filter is enough to change the answer, although conv0 is still float.
    EXPECT_EQ(GetNetResourceDataType(&resource), DATA_TYPE_HALF);
}

}  // namespace
}  // namespace krni
