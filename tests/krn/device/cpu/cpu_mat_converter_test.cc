/*
 * These tests run the CPU mat converter on small host images whose results can be worked out by
 * hand, then compare it with OpenCV on larger random ones. Most call the converter directly with
 * mats laid over byte vectors, so the destination must already have its size and memory. The last
 * two go through MatUtils, which can also size an empty destination itself. Refused calls are
 * checked for code, message and an untouched destination. Several cases give dims that disagree
 * with the mat type, because the type decides how many bytes a pixel has.
 */
#include "krn/device/cpu/cpu_mat_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "krn/device/cpu/cpu_blob_converter.h"
#include "krn/utils/mat_utils.h"
#include "support/test_values.h"

namespace krni {
namespace {

using Bytes = std::vector<uint8_t>;
using nimbo_test::RandomBytes;

// A host mat over the vector's bytes.
Mat HostMat(Bytes& bytes, MatType type, DimsVector dims) {
    // The mat points at the vector's storage and does not own it, so the vector must outlive the
    // mat and must not be resized meanwhile. Results are read back from the vector itself.
    return Mat(DEVICE_NAIVE, type, std::move(dims), bytes.data());
}

// The arguments are the two rows of the matrix: x' = a * x + b * y + c and y' = d * x + e * y + f,
// going from source to destination. The border type keeps its default.
WarpAffineParam HostWarp(float a, float b, float c, float d, float e, float f, int interp, float border = 0.0f) {
    WarpAffineParam param;
    const float m[2][3] = {{a, b, c}, {d, e, f}};
    // Copies all six floats at once, which relies on transform being laid out row by row like m.
    std::memcpy(param.transform, m, sizeof(m));
    param.interp_type = interp;
    param.border_val = border;
    return param;
}

class CpuMatConverterTest : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so no converter state carries over.
    CpuMatConverterAcc acc;
};

TEST_F(CpuMatConverterTest, ConvertersOfNaive) {
    auto converter = MatConverterManager::Shared()->CreateMatConverterAcc(DEVICE_NAIVE);
    EXPECT_NE(dynamic_cast<CpuMatConverterAcc*>(converter.get()), nullptr);
    // A default BlobDesc is enough to be given the CPU blob converter.
    Blob blob{BlobDesc(), BlobHandle()};
    auto blob_converter = BlobConverterManager::Shared()->CreateBlobConverterAcc(&blob);
    EXPECT_NE(dynamic_cast<CpuBlobConverterAcc*>(blob_converter.get()), nullptr);
}

// At half size each destination centre lies midway between two source pixels on both axes, so the
// four neighbours weigh a quarter each. Adding 2 before the shift rounds to nearest: values 1, 2,
// 2, 1 sum to 6, and (6 + 2) >> 2 gives 2.
TEST_F(CpuMatConverterTest, BilinearHalvingIsTheRoundedBlockMean) {
    Bytes src = RandomBytes(4 * 4 * 3, 1);
    Bytes dst(2 * 2 * 3);
    Mat s = HostMat(src, N8UC3, {1, 3, 4, 4});
    Mat d = HostMat(dst, N8UC3, {1, 3, 2, 2});
    ASSERT_EQ(acc.Resize(s, d, ResizeParam{0.5f, 0.5f, INTERP_BILINEAR}, nullptr), KRN_OK);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            for (int k = 0; k < 3; ++k) {
                // Reads channel k of one source pixel, with 4 pixels a row and 3 interleaved bytes
                // a pixel.
                auto at = [&](int yy, int xx) { return src[(yy * 4 + xx) * 3 + k]; };
                const int sum =
                    at(2 * y, 2 * x) + at(2 * y, 2 * x + 1) + at(2 * y + 1, 2 * x) + at(2 * y + 1, 2 * x + 1);
                EXPECT_EQ(dst[(y * 2 + x) * 3 + k], (sum + 2) >> 2) << y << "," << x << "," << k;
            }
        }
    }
}

// Resizing to the same size must reproduce the input byte for byte in both modes, for both images
// of the batch.
TEST_F(CpuMatConverterTest, ResizeToTheSameSizeAndNearestSamples) {
    Bytes src = RandomBytes(2 * 5 * 3 * 4, 2);
    Bytes dst(src.size());
    Mat s = HostMat(src, N8UC4, {2, 4, 3, 5});
    for (int interp : {INTERP_BILINEAR, INTERP_NEAREST}) {
        Mat d = HostMat(dst, N8UC4, {2, 4, 3, 5});
        ASSERT_EQ(acc.Resize(s, d, ResizeParam{1.0f, 1.0f, interp}, nullptr), KRN_OK);
        EXPECT_EQ(dst, src) << interp;
    }

    Bytes row = {10, 20, 30};
    Mat line = HostMat(row, NGRAY, {1, 1, 1, 3});
    struct Case {
        int width;
        Bytes expected;
    };
    // Nearest sampling goes by pixel centres. From width 3 to 2, x = 1 maps to 1.5 * 1.5 - 0.5 =
    // 1.75 and picks index 2, the value 30; cutting 1 * 1.5 down to 1 would pick 20. From 3 to 6
    // each source pixel is taken twice.
    for (const Case& c : {Case{2, {10, 30}}, Case{6, {10, 10, 20, 20, 30, 30}}}) {
        Bytes out(c.width);
        Mat d = HostMat(out, NGRAY, {1, 1, 1, c.width});
        ASSERT_EQ(acc.Resize(line, d, ResizeParam(), nullptr), KRN_OK);
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(CpuMatConverterTest, ResizeReadsTheChannelsOfTheMatType) {
    // dims[1] says 4, but an N8UC3 image has three bytes a pixel: the buffer holds exactly that.
    Bytes src = RandomBytes(4 * 4 * 3, 3);
    Bytes by_type(2 * 2 * 3), by_dims(2 * 2 * 3);
    Mat right = HostMat(src, N8UC3, {1, 3, 4, 4});
    // The same 48 bytes with a misleading channel count. Stepping by dims[1] would make a row 16
    // bytes instead of 12, and four rows would run past the end of the buffer.
    Mat wrong = HostMat(src, N8UC3, {1, 4, 4, 4});
    Mat d1 = HostMat(by_type, N8UC3, {1, 3, 2, 2});
    Mat d2 = HostMat(by_dims, N8UC3, {1, 4, 2, 2});
    ASSERT_EQ(acc.Resize(right, d1, ResizeParam(), nullptr), KRN_OK);
    ASSERT_EQ(acc.Resize(wrong, d2, ResizeParam(), nullptr), KRN_OK);
    EXPECT_EQ(by_type, by_dims);
}

// The identity matrix returns the source unchanged, and a shift by the full width of 6 leaves no
// source pixel in view, so the whole destination becomes border.
TEST_F(CpuMatConverterTest, WarpIdentityShiftAndBorder) {
    Bytes src = RandomBytes(5 * 6 * 3, 4);
    Mat s = HostMat(src, N8UC3, {1, 3, 5, 6});
    for (int interp : {INTERP_BILINEAR, INTERP_NEAREST}) {
        Bytes dst(src.size());
        Mat d = HostMat(dst, N8UC3, {1, 3, 5, 6});
        ASSERT_EQ(acc.WarpAffine(s, d, HostWarp(1, 0, 0, 0, 1, 0, interp), nullptr), KRN_OK);
        EXPECT_EQ(dst, src) << interp;

        ASSERT_EQ(acc.WarpAffine(s, d, HostWarp(1, 0, -6, 0, 1, 0, interp, 9.0f), nullptr), KRN_OK);
        EXPECT_EQ(dst, Bytes(dst.size(), 9)) << interp;
    }
    Bytes dst(src.size());
    Mat d = HostMat(dst, N8UC3, {1, 3, 5, 6});
    // Moving 100 rows in an image 5 high also leaves only border. The value 300.7 is cut to 300
    // and then wraps to a byte, 300 - 256 = 44, rather than stopping at 255.
    ASSERT_EQ(acc.WarpAffine(s, d, HostWarp(1, 0, 0, 0, 1, 100, INTERP_BILINEAR, 300.7f), nullptr), KRN_OK);
    EXPECT_EQ(dst, Bytes(dst.size(), 44));
}

TEST_F(CpuMatConverterTest, ColourConversions) {
    struct Case {
        MatType src_type;
        ColorConversionType type;
        Bytes src;  // one 2 x 2 image
        Bytes expected;
    };
    // One 2 x 2 two-plane image: four equal luma bytes and the single chroma pair they share. The
    // pair's order depends on the format, U first for NV12 and V first for NV21.
    auto nv = [](uint8_t y, uint8_t first, uint8_t second) { return Bytes{y, y, y, y, first, second}; };
    // With both chroma bytes at 128 the pixel is grey, so one value describes all twelve bytes.
    auto bgr = [](int v) { return Bytes(12, static_cast<uint8_t>(v)); };
    // The grey rows check channel order. Pure red gives 0.299 * 255, cut to 76, and pure blue
    // gives 0.114 * 255, cut to 29, so the same bytes read as BGR or RGB swap these results. The 9
    // in the BGRA row is alpha and must not count.
    const Case cases[] = {
        {NNV12, CVT_NV12_TO_BGR, nv(16, 128, 128), bgr(0)},
        {NNV12, CVT_NV12_TO_BGR, nv(235, 128, 128), bgr(253)},
        {NNV21, CVT_NV21_TO_BGR, nv(255, 128, 128), bgr(255)},
        {NNV12, CVT_NV12_TO_BGRA, nv(16, 128, 128), Bytes{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}},
        {N8UC3, CVT_BGR_TO_GRAY, Bytes{255, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0}, Bytes{255, 76, 29, 0}},
        {N8UC3, CVT_RGB_TO_GRAY, Bytes{255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0}, Bytes{76, 29, 0, 0}},
        {N8UC4, CVT_BGRA_TO_GRAY, Bytes{0, 0, 255, 9, 255, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 9}, Bytes{76, 29, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Bytes src = c.src;
        Bytes dst(c.expected.size());
        Mat s = HostMat(src, c.src_type, {1, 3, 2, 2});
        // Declared as four channels for every case, although the buffer is only as long as the
        // expected result: the conversion type, not the destination's mat type, sets how many
        // bytes are written.
        Mat d = HostMat(dst, N8UC4, {1, 4, 2, 2});
        ASSERT_EQ(acc.CvtColor(s, d, c.type, nullptr), KRN_OK);
        EXPECT_EQ(dst, c.expected);
    }

    // Chroma above 240 counts as 240.
    Bytes high = nv(120, 250, 60), capped = nv(120, 240, 60);
    Bytes out_high(12), out_capped(12);
    Mat d_high = HostMat(out_high, N8UC3, {1, 3, 2, 2}), d_capped = HostMat(out_capped, N8UC3, {1, 3, 2, 2});
    Mat s_high = HostMat(high, NNV12, {1, 3, 2, 2}), s_capped = HostMat(capped, NNV12, {1, 3, 2, 2});
    ASSERT_EQ(acc.CvtColor(s_high, d_high, CVT_NV12_TO_BGR, nullptr), KRN_OK);
    ASSERT_EQ(acc.CvtColor(s_capped, d_capped, CVT_NV12_TO_BGR, nullptr), KRN_OK);
    EXPECT_EQ(out_high, out_capped);
}

TEST_F(CpuMatConverterTest, TwoPlaneBatchesAreWholeImages) {
    // Each batch image carries its own chroma plane, as resize and warp read it.
    Bytes src = RandomBytes(2 * 4 * 2 * 3 / 2, 5);
    Bytes both(2 * 4 * 2 * 3);
    Mat s = HostMat(src, NNV12, {2, 3, 2, 4});
    Mat d = HostMat(both, N8UC3, {2, 3, 2, 4});
    ASSERT_EQ(acc.CvtColor(s, d, CVT_NV12_TO_BGR, nullptr), KRN_OK);
    // Each image is also converted alone and compared with its part of the batch. If all luma came
    // before all chroma, the second image would start at byte 8 instead of 12 and the results
    // would differ.
    for (int b = 0; b < 2; ++b) {
        Bytes one(src.begin() + b * 12, src.begin() + (b + 1) * 12);
        Bytes out(4 * 2 * 3);
        Mat s1 = HostMat(one, NNV12, {1, 3, 2, 4});
        Mat d1 = HostMat(out, N8UC3, {1, 3, 2, 4});
        ASSERT_EQ(acc.CvtColor(s1, d1, CVT_NV12_TO_BGR, nullptr), KRN_OK);
        EXPECT_EQ(Bytes(both.begin() + b * 24, both.begin() + (b + 1) * 24), out) << b;
    }
}

TEST_F(CpuMatConverterTest, CropCopiesTheRectangle) {
    Bytes src(4 * 4);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i);
    Bytes dst(2 * 3);
    Mat s = HostMat(src, NGRAY, {1, 1, 4, 4});
    Mat d = HostMat(dst, NGRAY, {1, 1, 2, 3});
    // The parameters are left, top, width and height. Starting at column 1 of row 2, the first
    // byte is 2 * 4 + 1 = 9.
    ASSERT_EQ(acc.Crop(s, d, CropParam{1, 2, 3, 2}, nullptr), KRN_OK);
    EXPECT_EQ(dst, Bytes({9, 10, 11, 13, 14, 15}));

    // Two planes: luma rows, then the chroma rows of the rectangle.
    Bytes yuv(4 * 4 * 3 / 2);
    for (size_t i = 0; i < yuv.size(); ++i) yuv[i] = static_cast<uint8_t>(i);
    Bytes part(2 * 2 * 3 / 2);
    Mat sy = HostMat(yuv, NNV21, {1, 3, 4, 4});
    Mat dy = HostMat(part, NNV21, {1, 3, 2, 2});
    // The chroma plane begins at byte 16 and has half as many rows, so top 2 becomes chroma row 1:
    // 16 + 4 + 2 = 22. The column offset stays 2 because a pair takes two bytes.
    ASSERT_EQ(acc.Crop(sy, dy, CropParam{2, 2, 2, 2}, nullptr), KRN_OK);
    EXPECT_EQ(part, Bytes({10, 11, 14, 15, 22, 23}));
}

TEST_F(CpuMatConverterTest, CopyMakeBorderAndCopy) {
    Bytes src = {1, 2, 3, 4};
    Bytes dst(16);
    Mat s = HostMat(src, NGRAY, {1, 1, 2, 2});
    Mat d = HostMat(dst, NGRAY, {1, 1, 4, 4});
    // The first four numbers are top, bottom, left and right.
    ASSERT_EQ(acc.CopyMakeBorder(s, d, CopyMakeBorderParam{1, 1, 1, 1, BORDER_FILL_CONSTANT, 7.0f}, nullptr), KRN_OK);
    EXPECT_EQ(dst, Bytes({7, 7, 7, 7, 7, 1, 2, 7, 7, 3, 4, 7, 7, 7, 7, 7}));

    struct Case {
        MatType type;
        DimsVector dims;
        size_t bytes;
    };
    for (const Case& c : {Case{N8UC4, {1, 3, 2, 2}, 16}, Case{NC_INT32, {1, 5}, 20}, Case{N8UC3, {1, 3, 2, 2}, 12}}) {
        SCOPED_TRACE(c.type);
        Bytes from = RandomBytes(c.bytes, 6);
        // Four extra bytes of 0xEE lie behind the image, and the last check of the loop sees any
        // copy that runs too long. The N8UC4 case needs all 16 bytes although its dims name three
        // channels.
        Bytes to(c.bytes + 4, 0xEE);
        Mat sm = HostMat(from, c.type, c.dims);
        Mat dm = HostMat(to, c.type, c.dims);
        ASSERT_EQ(acc.Copy(sm, dm, nullptr), KRN_OK);
        EXPECT_EQ(Bytes(to.begin(), to.begin() + c.bytes), from);
        EXPECT_EQ(Bytes(to.begin() + c.bytes, to.end()), Bytes(4, 0xEE));
    }
}

// Each row describes a call that must be refused, with the exact code and message. Where a call
// could break more than one rule, the message also fixes which check answers.
TEST_F(CpuMatConverterTest, Refusals) {
    struct Case {
        std::string what;
        MatType src_type;
        DimsVector src_dims;
        MatType dst_type;
        DimsVector dst_dims;
        // Takes the converter and both mats as arguments, so one loop can run every kind of call.
        std::function<Status(CpuMatConverterAcc&, Mat&, Mat&)> op;
        int code;
        std::string message;
    };
    auto resize = [](int interp) {
        // interp is captured by value because the returned lambda is called long after this
        // factory has ended.
        return [interp](CpuMatConverterAcc& a, Mat& s, Mat& d) {
            return a.Resize(s, d, ResizeParam{0, 0, interp}, nullptr);
        };
    };
    auto crop = [](CropParam p) {
        return [p](CpuMatConverterAcc& a, Mat& s, Mat& d) { return a.Crop(s, d, p, nullptr); };
    };
    auto warp = [](int interp, int border) {
        return [=](CpuMatConverterAcc& a, Mat& s, Mat& d) {
            WarpAffineParam p = HostWarp(1, 0, 0, 0, 1, 0, interp);
            // Set here because HostWarp has no argument for the border type.
            p.border_type = border;
            return a.WarpAffine(s, d, p, nullptr);
        };
    };
    // Takes an int so that the table can also pass 8, for which the converter must report an
    // unsupported conversion.
    auto cvt = [](int type) {
        return [type](CpuMatConverterAcc& a, Mat& s, Mat& d) {
            return a.CvtColor(s, d, static_cast<ColorConversionType>(type), nullptr);
        };
    };
    auto border = [](int type) {
        return [type](CpuMatConverterAcc& a, Mat& s, Mat& d) {
            return a.CopyMakeBorder(s, d, CopyMakeBorderParam{0, 0, 0, 0, type, 0.0f}, nullptr);
        };
    };
    const int P = KRNERR_PARAM_ERR;
    const DimsVector img = {1, 3, 4, 4};
    // Some rows turn on a single number. The crop at x = 3 with width 2 ends at 5 in an image 4
    // wide. Bilinear needs two pixels in each direction, so a 2 x 2 NV12 image fails because its
    // chroma plane is a single pair. Two-plane formats need even sizes and even crop positions, as
    // four pixels share one pair. A zero width has an error code of its own.
    const std::vector<Case> cases = {
        {"dst width 0", N8UC3, img, N8UC3, {1, 3, 4, 0}, resize(1), KRNERR_INVALID_SIZE, "dst size is zero"},
        {"float resize", NCHW_FLOAT, img, NCHW_FLOAT, img, resize(1), P, "convert type not support yet"},
        {"interp 2", N8UC3, img, N8UC3, img, resize(2), P, "interpolation type not support yet"},
        {"bilinear 1 wide", NGRAY, {1, 1, 4, 1}, NGRAY, img, resize(1), P, "resize src size too small"},
        {"bilinear NV12 2x2", NNV12, {1, 3, 2, 2}, NNV12, img, resize(1), P, "resize src size too small"},
        {"odd NV12", NNV12, {1, 3, 4, 3}, NNV12, img, resize(0), P, "invaild width or height for YUV"},
        {"odd NV21 dst", NNV21, img, NNV21, {1, 3, 3, 4}, warp(1, 0), P, "invaild width or height for YUV"},
        {"batch", N8UC3, {2, 3, 4, 4}, N8UC3, img, resize(0), P, "dst mat too small"},
        {"types differ", N8UC4, img, NGRAY, img, resize(0), P, "src and dst MatType not equal"},
        {"odd crop", NNV21, img, NNV21, {1, 3, 2, 2}, crop({3, 0, 2, 2}), P, "corp param can not be odd"},
        {"crop outside", N8UC3, img, N8UC3, {1, 3, 2, 2}, crop({3, 0, 2, 2}), P, "crop param out of src range"},
        {"crop negative", N8UC3, img, N8UC3, {1, 3, 2, 2}, crop({-1, 0, 2, 2}), P, "crop param out of src range"},
        {"crop into smaller", N8UC3, img, N8UC3, {1, 3, 2, 2}, crop({0, 0, 3, 3}), P, "dst mat too small"},
        {"float crop", NC_INT32, img, NC_INT32, img, crop({0, 0, 2, 2}), P, "convert type not support yet"},
        {"warp interp", N8UC3, img, N8UC3, img, warp(2, 0), P, "warpaffine type not support yet"},
        {"warp border", N8UC3, img, N8UC3, img, warp(1, 1), P, "warpaffine type not support yet"},
        {"cvt type 8", N8UC3, img, NGRAY, img, cvt(8), P, "color conversion type not support yet"},
        {"cvt wrong source", N8UC3, img, N8UC3, img, cvt(CVT_NV12_TO_BGR), P, "color conversion type not support yet"},
        {"cvt small dst", NNV12, img, N8UC3, {1, 3, 2, 4}, cvt(CVT_NV12_TO_BGR), P, "dst mat too small"},
        {"border NV12", NNV12, img, NNV12, img, border(0), P, "CopyMakeBorder mat type not support yet"},
        {"border type", N8UC3, img, N8UC3, img, border(1), P, "CopyMakeBorder border type not support yet"},
        {"paste", N8UC3, img, N8UC3, img,
         [](CpuMatConverterAcc& a, Mat& s, Mat& d) {
             return a.ResizeAndPaste(s, d, ResizeParam(), PasteParam(), nullptr);
         },
         P, "cpu not support ResizeAndPaste conversion"},
        {"concat", N8UC3, img, N8UC3, img,
         [](CpuMatConverterAcc& a, Mat& s, Mat& d) {
             std::vector<Mat> mats = {s};
             return a.ConcatMatWithBatch(mats, d, nullptr);
         },
         P, "cpu not support ConcatMatWithBatch conversion"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 256 bytes hold the largest mat of the table, 48 four-byte elements or 192 bytes.
        Bytes src(256, 1);
        Bytes dst(256, 0xEE);
        Mat s = HostMat(src, c.src_type, c.src_dims);
        Mat d = HostMat(dst, c.dst_type, c.dst_dims);
        Status status = c.op(acc, s, d);
        EXPECT_EQ(status, c.code);
        EXPECT_EQ(status.message(), c.message);
        // A refused call must not have written anything, so the checks have to come before the
        // first output byte.
        EXPECT_EQ(dst, Bytes(256, 0xEE));
    }

    // The dims are valid and only the data pointer is null, which has its own code, apart from the
    // parameter errors above.
    Mat empty(DEVICE_NAIVE, N8UC3, img, nullptr);
    Bytes dst(48);
    Mat d = HostMat(dst, N8UC3, img);
    EXPECT_EQ(acc.Resize(empty, d, ResizeParam(), nullptr), KRNERR_NULL_PARAM);
}

// MatUtils on host mats through the CPU converter, against an independent implementation.
TEST(CpuMatUtilsTest, AgreesWithOpenCv) {
    struct Size {
        int w, h;
    };
    const Size sources[] = {{37, 23}, {8, 8}, {64, 31}};
    const Size targets[] = {{50, 17}, {3, 5}, {64, 62}};
    unsigned seed = 10;
    for (const Size& from : sources) {
        // The seed is raised before use, so each source gets pixels of its own that are the same
        // on every run.
        Bytes pixels = RandomBytes(static_cast<size_t>(from.w) * from.h * 3, ++seed);
        // OpenCV takes rows before columns, so height comes first. Both libraries read the same
        // pixel buffer.
        cv::Mat image(from.h, from.w, CV_8UC3, pixels.data());
        Mat src(DEVICE_NAIVE, N8UC3, {1, 3, from.h, from.w}, pixels.data());
        for (const Size& to : targets) {
            SCOPED_TRACE(std::to_string(from.w) + "x" + std::to_string(from.h) + " -> " + std::to_string(to.w) + "x" +
                         std::to_string(to.h));
            // Built without a data pointer, so this mat brings its own memory, already in the
            // target size. That is why the zero scales in the next call are enough.
            Mat dst(DEVICE_NAIVE, N8UC3, {1, 3, to.h, to.w});
            ASSERT_EQ(MatUtils::Resize(src, dst, ResizeParam{0, 0, INTERP_BILINEAR}, nullptr), KRN_OK);
            cv::Mat expected;
            cv::resize(image, expected, cv::Size(to.w, to.h), 0, 0, cv::INTER_LINEAR);
            cv::Mat ours(to.h, to.w, CV_8UC3, dst.GetData());
            // NORM_INF is the largest difference in any channel of any pixel. One grey level is
            // allowed, as the two may round interpolated values differently.
            EXPECT_LE(cv::norm(ours, expected, cv::NORM_INF), 1.0);

            const float angle = 0.3f, scale = 1.1f;
            // A rotation by 0.3 radians, enlarged by 1.1 and shifted by fractions of a pixel, so
            // that interpolation and border both come into play.
            WarpAffineParam param =
                HostWarp(scale * std::cos(angle), -scale * std::sin(angle), 4.5f, scale * std::sin(angle),
                     scale * std::cos(angle), -2.25f, INTERP_BILINEAR, 33.0f);
            Mat warped(DEVICE_NAIVE, N8UC3, {1, 3, to.h, to.w});
            ASSERT_EQ(MatUtils::WarpAffine(src, warped, param, nullptr), KRN_OK);
            // Wraps the very floats passed to the converter, so both warps use one matrix. OpenCV
            // treats it as source to destination and inverts it itself, since no inverse flag is
            // given.
            cv::Mat m(2, 3, CV_32F, param.transform);
            cv::Mat cv_warped;
            cv::warpAffine(image, cv_warped, m, cv::Size(to.w, to.h), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                           cv::Scalar::all(33));
            cv::Mat ours_warped(to.h, to.w, CV_8UC3, warped.GetData());
            EXPECT_LE(cv::norm(ours_warped, cv_warped, cv::NORM_INF), 1.0);
        }

        // No dims are given, so MatUtils works out the size: a 37 x 23 source with these borders
        // becomes 37 + 4 + 1 = 42 wide and 23 + 2 + 3 = 28 high.
        Mat bordered(DEVICE_NAIVE, N8UC3);
        ASSERT_EQ(MatUtils::CopyMakeBorder(src, bordered, CopyMakeBorderParam{2, 3, 4, 1, 0, 5.0f}, nullptr), KRN_OK);
        cv::Mat cv_bordered;
        cv::copyMakeBorder(image, cv_bordered, 2, 3, 4, 1, cv::BORDER_CONSTANT, cv::Scalar::all(5));
        cv::Mat ours(bordered.GetHeight(), bordered.GetWidth(), CV_8UC3, bordered.GetData());
        // Exact equality, because a border only copies pixels and nothing is interpolated.
        EXPECT_EQ(cv::norm(ours, cv_bordered, cv::NORM_INF), 0.0);
    }
}

TEST(CpuMatUtilsTest, CropAndColourThroughMatUtils) {
    Bytes pixels = RandomBytes(6 * 4 * 3, 20);
    Mat src(DEVICE_NAIVE, N8UC3, {1, 3, 4, 6}, pixels.data());
    // Left without dims; the conversion gives it one channel and the height and width of the
    // source, as checked below.
    Mat grey(DEVICE_NAIVE, NGRAY);
    ASSERT_EQ(MatUtils::CvtColor(src, grey, CVT_BGR_TO_GRAY, nullptr), KRN_OK);
    EXPECT_EQ(grey.GetDims(), DimsVector({1, 1, 4, 6}));
    Mat cropped(DEVICE_NAIVE, NGRAY);
    ASSERT_EQ(MatUtils::Crop(grey, cropped, CropParam{1, 1, 4, 2}, nullptr), KRN_OK);
    const uint8_t* g = static_cast<uint8_t*>(grey.GetData());
    const uint8_t* c = static_cast<uint8_t*>(cropped.GetData());
    // Rows of the grey image are 6 bytes apart, so the crop at column 1 of row 1 starts at 6 + 1 =
    // 7 and its second row at 13. In the result the rows are 4 bytes wide and follow each other
    // without a gap.
    EXPECT_EQ(Bytes(c, c + 4), Bytes(g + 7, g + 11));
    EXPECT_EQ(Bytes(c + 4, c + 8), Bytes(g + 13, g + 17));
}

}  // namespace
}  // namespace krni
