/*
 * Checks image conversion on the ARM device: crop, copy, border, colour conversion, resize and
 * affine warp, along with the requests that must be refused. Most tests call ArmMatConverterAcc
 * directly, while the last one goes through MatUtils, which picks the converter from the device of
 * the mats. ArmMat wraps byte vectors as mats, so results are read straight from the destination
 * vector. Expected values come from hand-computed offsets, from OpenCV or from the CPU device.
 */
#include "krn/device/arm/arm_mat_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "krn/device/arm/arm_blob_converter.h"
#include "krn/utils/mat_utils.h"
#include "support/test_values.h"

namespace krni {
namespace {

using Bytes = std::vector<uint8_t>;
using nimbo_test::RandomBytes;

// The mat works on the vector's own storage, so the vector must outlive the mat and must not be
// resized while the mat is in use.
Mat ArmMat(Bytes& bytes, MatType type, DimsVector dims, DeviceType device = DEVICE_ARM) {
    return Mat(device, type, std::move(dims), bytes.data());
}

// Taking the matrix as an array reference keeps sizeof(m) at the full six floats; a plain pointer
// parameter would copy only the size of a pointer. The border type keeps its default.
WarpAffineParam ArmWarp(const float (&m)[2][3], int interp, float border = 0.0f) {
    WarpAffineParam param;
    std::memcpy(param.transform, m, sizeof(m));
    param.interp_type = interp;
    param.border_val = border;
    return param;
}

// Returns the largest absolute difference between two byte runs, or 0 when n is 0.
int MaxDifference(const uint8_t* a, const uint8_t* b, size_t n) {
    int worst = 0;
    for (size_t i = 0; i < n; ++i) {
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    return worst;
}

TEST(ArmMatConverterTest, RegisteredForTheArmDevice) {
    auto converter = MatConverterManager::Shared()->CreateMatConverterAcc(DEVICE_ARM);
    EXPECT_NE(dynamic_cast<ArmMatConverterAcc*>(converter.get()), nullptr);
    BlobDesc desc;
    desc.device_type = DEVICE_ARM;
    // The handle can stay empty because the blob is only used to choose a converter by its device
    // type.
    Blob blob(desc, BlobHandle());
    EXPECT_NE(dynamic_cast<ArmBlobConverterAcc*>(BlobConverterManager::Shared()->CreateBlobConverterAcc(&blob).get()),
              nullptr);
}

TEST(ArmMatConverterTest, CropCopiesTheRectangleOfEachBatch) {
    ArmMatConverterAcc acc;
    Bytes src = RandomBytes(2 * 4 * 5 * 4, 1), dst(2 * 2 * 3 * 4, 0);
    Mat s = ArmMat(src, N8UC4, {2, 4, 4, 5}), d = ArmMat(dst, N8UC4, {2, 4, 2, 3});
    CropParam crop;
    crop.top_left_x = 2;
    crop.top_left_y = 1;
    crop.width = 3;
    crop.height = 2;
    ASSERT_EQ(acc.Crop(s, d, crop, nullptr), KRN_OK);
    for (int b = 0; b < 2; ++b) {
        for (int y = 0; y < 2; ++y) {
            // Both offsets count whole rows of earlier images first, then pixels, then four bytes
            // per pixel. For b = 1, y = 0 the destination offset is 2 * 3 * 4 = 24 and the source
            // offset is (5 * 5 + 2) * 4 = 108. Twelve bytes are one row of three pixels.
            EXPECT_EQ(0, std::memcmp(&dst[((b * 2 + y) * 3) * 4], &src[((b * 4 + y + 1) * 5 + 2) * 4], 12));
        }
    }
    // Odd NV12 rectangles and rectangles outside the source are refused untouched.
    Bytes nv = RandomBytes(8 * 8 * 3 / 2, 2), out(4 * 4 * 3 / 2, 9);
    Mat ns = ArmMat(nv, NNV12, {1, 3, 8, 8}), nd = ArmMat(out, NNV12, {1, 3, 4, 4});
    // An odd left edge would split a chroma pair, since one pair serves two columns.
    crop.top_left_x = 3;
    crop.top_left_y = 0;
    crop.width = 4;
    crop.height = 4;
    Status status = acc.Crop(ns, nd, crop, nullptr);
    EXPECT_EQ(status.message(), "corp param can not be odd");
    // The edge is even now, so the parity rule is met, but 6 + 4 = 10 runs past the width of 8.
    crop.top_left_x = 6;
    status = acc.Crop(ns, nd, crop, nullptr);
    EXPECT_EQ(status.message(), "crop param out of src range");
    EXPECT_EQ(out, Bytes(out.size(), 9));
    crop.top_left_x = 2;
    crop.top_left_y = 4;
    ASSERT_EQ(acc.Crop(ns, nd, crop, nullptr), KRN_OK);
    // Luma row 4 starts at byte 4 * 8, and the left edge adds 2.
    EXPECT_EQ(0, std::memcmp(&out[0], &nv[4 * 8 + 2], 4));
    // Chroma follows the 64 luma bytes. Luma row 4 maps to chroma row 2, and the byte column stays
    // 2 because each pair covers two pixels in two bytes. In the output, chroma starts after 4 * 4
    // = 16 bytes.
    EXPECT_EQ(0, std::memcmp(&out[16], &nv[64 + 2 * 8 + 2], 4));
}

TEST(ArmMatConverterTest, RefusedRequests) {
    ArmMatConverterAcc acc;
    Bytes a = RandomBytes(4 * 4 * 4, 3), b(4 * 4 * 4);
    Mat s = ArmMat(a, N8UC4, {1, 4, 4, 4}), d = ArmMat(b, N8UC4, {1, 4, 4, 4});
    ResizeParam resize;
    resize.type = 2;
    EXPECT_EQ(acc.Resize(s, d, resize, nullptr).message(), "interpolation type not support yet");
    float identity[2][3] = {{1, 0, 0}, {0, 1, 0}};
    WarpAffineParam warp = ArmWarp(identity, INTERP_BILINEAR);
    warp.border_type = 1;
    EXPECT_EQ(acc.WarpAffine(s, d, warp, nullptr).message(), "warpaffine type not support yet");
    EXPECT_EQ(acc.CvtColor(s, d, static_cast<ColorConversionType>(8), nullptr).message(),
              "ArmMatConverterAcc::CvtColor, color conversion type not support yet");
    // A grey source is not read as NV12.
    Mat grey = ArmMat(a, NGRAY, {1, 1, 4, 4});
    EXPECT_EQ(acc.CvtColor(grey, d, CVT_NV12_TO_BGR, nullptr).message(),
              "ArmMatConverterAcc::CvtColor, color conversion type not support yet");
    // Height 3 cannot be halved for the chroma plane.
    Mat odd = ArmMat(a, NNV12, {1, 3, 3, 4});
    EXPECT_EQ(acc.Resize(odd, d, ResizeParam(), nullptr).message(), "invaild width or height for YUV");
    EXPECT_EQ(acc.ResizeAndPaste(s, d, ResizeParam(), PasteParam(), nullptr).message(),
              "arm not support ResizeAndPaste conversion");
    std::vector<Mat> mats;
    EXPECT_EQ(acc.ConcatMatWithBatch(mats, d, nullptr).message(), "arm not support ConcatMatWithBatch conversion");
    // The buffer has bytes in it, so the zero width alone is what makes this request invalid.
    Bytes z(16);
    Mat zero = ArmMat(z, N8UC4, {1, 4, 4, 0});
    EXPECT_EQ(acc.Resize(s, zero, ResizeParam(), nullptr), KRNERR_INVALID_SIZE);
}

TEST(ArmMatConverterTest, CopyMakeBorderAndCopy) {
    ArmMatConverterAcc acc;
    Bytes src = {1, 2, 3, 4}, dst(16);
    Mat s = ArmMat(src, NGRAY, {1, 1, 2, 2}), d = ArmMat(dst, NGRAY, {1, 1, 4, 4});
    CopyMakeBorderParam border;
    border.top = border.bottom = border.left = border.right = 1;
    // The border value is truncated, not rounded, so 7.9 is written as 7.
    border.border_val = 7.9f;
    ASSERT_EQ(acc.CopyMakeBorder(s, d, border, nullptr), KRN_OK);
    EXPECT_EQ(dst, (Bytes{7, 7, 7, 7, 7, 1, 2, 7, 7, 3, 4, 7, 7, 7, 7, 7}));
    // A negative value keeps its low eight bits, which turns -1 into 255.
    border.border_val = -1.0f;
    ASSERT_EQ(acc.CopyMakeBorder(s, d, border, nullptr), KRN_OK);
    EXPECT_EQ(dst[0], 255);

    // The destination has one element more than the twelve copied; it must still be 0 afterwards,
    // which shows that the copy stops in time.
    std::vector<float> values(12, 2.5f), copy(13, 0.0f);
    Mat fs(DEVICE_ARM, NCHW_FLOAT, {1, 3, 2, 2}, values.data()), fd(DEVICE_ARM, NCHW_FLOAT, {1, 3, 2, 2}, copy.data());
    ASSERT_EQ(acc.Copy(fs, fd, nullptr), KRN_OK);
    EXPECT_EQ(copy[11], 2.5f);
    EXPECT_EQ(copy[12], 0.0f);
    // Two-plane mats move H x W x 3/2 bytes per image, whatever dims[1] says.
    Bytes nv = RandomBytes(2 * 24, 4), nv_copy(2 * 24 + 1, 0);
    Mat ns = ArmMat(nv, NNV21, {2, 3, 4, 4}), nd = ArmMat(nv_copy, NNV21, {2, 3, 4, 4});
    ASSERT_EQ(acc.Copy(ns, nd, nullptr), KRN_OK);
    EXPECT_EQ(Bytes(nv_copy.begin(), nv_copy.end() - 1), nv);
    EXPECT_EQ(nv_copy.back(), 0);
}

TEST(ArmMatConverterTest, CvtColorConvertsBatchByBatch) {
    ArmMatConverterAcc acc;
    Bytes nv = RandomBytes(2 * 4 * 6 * 3 / 2, 5), bgr(2 * 4 * 6 * 3), one(4 * 6 * 3);
    Mat s = ArmMat(nv, NNV12, {2, 3, 4, 6}), d = ArmMat(bgr, N8UC3, {2, 3, 4, 6});
    ASSERT_EQ(acc.CvtColor(s, d, CVT_NV12_TO_BGR, nullptr), KRN_OK);
    for (int b = 0; b < 2; ++b) {
        // One 4x6 NV12 image takes 4 * 6 * 3 / 2 = 36 bytes. Converting each image alone must give
        // the same 72 BGR bytes as its part of the batch.
        Bytes image(nv.begin() + b * 36, nv.begin() + (b + 1) * 36);
        Mat source = ArmMat(image, NNV12, {1, 3, 4, 6});
        Mat target = ArmMat(one, N8UC3, {1, 3, 4, 6});
        ASSERT_EQ(acc.CvtColor(source, target, CVT_NV12_TO_BGR, nullptr), KRN_OK);
        EXPECT_EQ(0, std::memcmp(one.data(), bgr.data() + b * one.size(), one.size())) << b;
    }
    // Against OpenCV within 2 on video-range values (the kernel caps chroma at 240).
    Bytes big = RandomBytes(16 * 12 * 3 / 2, 6), ours(16 * 12 * 3);
    for (uint8_t& v : big) {
        // v % 220 is at most 219, so the values fall in 16 to 235.
        v = static_cast<uint8_t>(16 + v % 220);
    }
    Mat bs = ArmMat(big, NNV12, {1, 3, 12, 16}), bd = ArmMat(ours, N8UC3, {1, 3, 12, 16});
    ASSERT_EQ(acc.CvtColor(bs, bd, CVT_NV12_TO_BGR, nullptr), KRN_OK);
    cv::Mat theirs;
    // OpenCV takes NV12 as a one-channel image with luma and chroma stacked, hence 12 * 3 / 2 = 18
    // rows of 16 bytes.
    cv::cvtColor(cv::Mat(18, 16, CV_8UC1, big.data()), theirs, cv::COLOR_YUV2BGR_NV12);
    EXPECT_LE(MaxDifference(ours.data(), theirs.data, ours.size()), 2);
}

// Random images through MatUtils on the ARM device against OpenCV and the CPU device.
TEST(ArmMatConverterTest, ResizeAndWarpAgreeWithOpenCV) {
    struct Case {
        int sw, sh, w, h, channels;
    };
    // The cases cover enlarging, shrinking, and a change of height alone, each with a different
    // channel count.
    const Case cases[] = {{37, 23, 50, 31, 3}, {64, 48, 23, 17, 4}, {15, 9, 15, 21, 1}};
    for (const Case& c : cases) {
        const MatType type = c.channels == 1 ? NGRAY : (c.channels == 3 ? N8UC3 : N8UC4);
        const int cv_type = CV_8UC(c.channels);
        // The source width doubles as the seed, so each case gets its own repeatable image.
        Bytes src = RandomBytes(size_t(c.sw) * c.sh * c.channels, c.sw);
        Bytes ours(size_t(c.w) * c.h * c.channels), cpu(ours.size());
        Mat s = ArmMat(src, type, {1, c.channels, c.sh, c.sw});
        Mat d = ArmMat(ours, type, {1, c.channels, c.h, c.w});
        ResizeParam resize;
        resize.type = INTERP_BILINEAR;
        ASSERT_EQ(MatUtils::Resize(s, d, resize, nullptr), KRN_OK);
        cv::Mat theirs;
        cv::resize(cv::Mat(c.sh, c.sw, cv_type, src.data()), theirs, cv::Size(c.w, c.h), 0, 0, cv::INTER_LINEAR);
        EXPECT_LE(MaxDifference(ours.data(), theirs.data, ours.size()), 1) << c.sw << "x" << c.sh;
        // Same source bytes, but the device tag sends this call to the CPU converter. The result
        // goes to a separate buffer so that both outputs can be compared.
        Mat cs = ArmMat(src, type, {1, c.channels, c.sh, c.sw}, DEVICE_NAIVE);
        Mat cd = ArmMat(cpu, type, {1, c.channels, c.h, c.w}, DEVICE_NAIVE);
        ASSERT_EQ(MatUtils::Resize(cs, cd, resize, nullptr), KRN_OK);
        EXPECT_LE(MaxDifference(ours.data(), cpu.data(), ours.size()), 1) << c.sw << "x" << c.sh;

        // The warp reuses d and overwrites the resize result, so the resize comparisons have to
        // come first.
        const float m[2][3] = {{0.9f, -0.2f, 3.5f}, {0.15f, 1.1f, -2.25f}};
        WarpAffineParam warp = ArmWarp(m, INTERP_BILINEAR, 40.0f);
        ASSERT_EQ(MatUtils::WarpAffine(s, d, warp, nullptr), KRN_OK);
        cv::Mat warped;
        // Without the WARP_INVERSE_MAP flag, OpenCV reads the matrix as mapping source to
        // destination and inverts it itself. Passing the same m to both sides therefore pins that
        // direction for the ARM warp too. The cast only drops const, as cv::Mat wraps the array
        // without copying it.
        cv::warpAffine(cv::Mat(c.sh, c.sw, cv_type, src.data()), warped, cv::Mat(2, 3, CV_32F, (void*)m),
                       cv::Size(c.w, c.h), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(40));
        EXPECT_LE(MaxDifference(ours.data(), warped.data, ours.size()), 1) << c.sw << "x" << c.sh;
    }
}

}  // namespace
}  // namespace krni
