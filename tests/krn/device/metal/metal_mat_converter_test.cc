/*
 * Runs the mat converter's Metal operations and checks them in three ways: against the same call
 * on the CPU device, against the recorded kernel names, grids and argument words, and against the
 * codes and messages of refused calls. The fixture holds a context, its command queue and one
 * random BGRA source; a typical test uploads the source, runs an operation on the queue and
 * downloads or inspects the result. The library must be loaded before an operation runs, as a
 * queue without one is refused. Recorders cover what runs while they are in scope, so setup calls
 * come before them.
 */
#include "krn/device/metal/metal_mat_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "krn/core/mat.h"
#include "krn/device/metal/metal_context.h"
#include "krn/utils/mat_utils.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_device.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "platform/metal/mtl_texture.h"
#include "support/metal_layer_harness.h"
#include "support/scratch_dir.h"
#include "support/test_values.h"

namespace krni {
namespace {

// Both sizes are prime and they differ, so swapped axes show up and a group width between 2 and 36
// cannot divide a row evenly.
constexpr int kHeight = 23;
constexpr int kWidth = 37;

using MatOp = std::function<Status(Mat& src, Mat& dst, void* queue)>;

// Reports the largest difference once instead of failing per byte; ties keep the first position
// because only a strictly larger one replaces it. Differences of 0, 1, 3, 3 name byte 2 and fail;
// 0, 1, 1 pass, which leaves room for the two devices rounding differently. The size check returns
// from this helper alone, so the caller carries on.
void ExpectWithinOneLevel(const std::vector<uint8_t>& gpu, const std::vector<uint8_t>& cpu, const std::string& what) {
    ASSERT_EQ(gpu.size(), cpu.size()) << what;
    int worst = 0;
    size_t worst_at = 0;
    for (size_t i = 0; i < gpu.size(); ++i) {
        const int diff = std::abs(int(gpu[i]) - int(cpu[i]));
        if (diff > worst) {
            worst = diff;
            worst_at = i;
        }
    }
    EXPECT_LE(worst, 1) << what << ": byte " << worst_at << " is " << int(gpu[worst_at]) << " on Metal, "
                        << int(cpu[worst_at]) << " on the CPU";
}

// A fatal failure in SetUp keeps the test body from running, so the tests can use queue_ without
// checking it.
class MetalMatConverterTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(context_.LoadLibrary({NIMBO_METAL_LIBRARY}), KRN_OK);
        ASSERT_EQ(context_.GetCommandQueue(&queue_), KRN_OK);
        source_ = nimbo_test::RandomBytes(size_t(kHeight) * kWidth * 4, 79);
    }

    // A Metal image of the bytes, through a host copy.
    Mat Upload(std::vector<uint8_t>& bytes, int height, int width) {
        Mat host(DEVICE_NAIVE, N8UC4, {1, 4, height, width}, bytes.data());
        Mat metal(DEVICE_METAL, N8UC4, {1, 4, height, width});
        // ASSERT macros need a function returning void, so a failed copy is reported here and the
        // mat is returned anyway; the caller then goes on with whatever it holds.
        EXPECT_EQ(MatUtils::Copy(host, metal, queue_), KRN_OK);
        return metal;
    }

    std::vector<uint8_t> Download(Mat& metal) {
        // Sized at four bytes per pixel, so this suits N8UC4 mats and no wider type. The host mat
        // writes through the pointer into bytes, which must stay alive and unresized until the
        // copy returns.
        std::vector<uint8_t> bytes(size_t(metal.GetHeight()) * metal.GetWidth() * 4);
        Mat host(DEVICE_NAIVE, N8UC4, metal.GetDims(), bytes.data());
        EXPECT_EQ(MatUtils::Copy(metal, host, queue_), KRN_OK);
        return bytes;
    }

    // The bytes the operation leaves in a destination of the dims, on the CPU
    // device and on Metal.
    void Compare(const MatOp& op, const DimsVector& dst_dims, const std::string& what) {
        std::vector<uint8_t> cpu(size_t(dst_dims[2]) * dst_dims[3] * 4, 0);
        Mat cpu_src(DEVICE_NAIVE, N8UC4, {1, 4, kHeight, kWidth}, source_.data());
        Mat cpu_dst(DEVICE_NAIVE, N8UC4, dst_dims, cpu.data());
        // The one callable runs on both devices, so the parameters cannot drift apart; the CPU run
        // takes a null queue. A failure here leaves Compare but not the test, so the next
        // comparison still runs.
        ASSERT_EQ(op(cpu_src, cpu_dst, nullptr), KRN_OK) << what;

        Mat metal_src = Upload(source_, kHeight, kWidth);
        Mat metal_dst(DEVICE_METAL, N8UC4, dst_dims);
        ASSERT_EQ(op(metal_src, metal_dst, queue_), KRN_OK) << what;
        ExpectWithinOneLevel(Download(metal_dst), cpu, what);
    }

    MetalContext context_;
    void* queue_ = nullptr;
    std::vector<uint8_t> source_;
};

TEST(MetalMatConverterRegistrationTest, TheManagerMakesTheMetalConverter) {
    std::shared_ptr<MatConverterAcc> acc = MatConverterManager::Shared()->CreateMatConverterAcc(DEVICE_METAL);
    EXPECT_NE(dynamic_cast<MetalMatConverterAcc*>(acc.get()), nullptr);
}

TEST_F(MetalMatConverterTest, GpuOperationsAgreeWithTheCpuConverter) {
    auto resize = [](int type) {
        // The type is captured by value because the outer call has returned by the time Compare
        // runs the inner lambda. Scales of 0 are derived from the two sizes: the record test below
        // expects 50 / 37 for the width.
        return [type](Mat& src, Mat& dst, void* queue) {
            return MatUtils::Resize(src, dst, ResizeParam{0.0f, 0.0f, type}, queue);
        };
    };
    Compare(resize(INTERP_NEAREST), {1, 4, 31, 50}, "nearest up");
    Compare(resize(INTERP_NEAREST), {1, 4, 13, 20}, "nearest down");
    Compare(resize(INTERP_BILINEAR), {1, 4, 31, 50}, "bilinear up");
    Compare(resize(INTERP_BILINEAR), {1, 4, 13, 20}, "bilinear down");
    Compare(
        [](Mat& src, Mat& dst, void* queue) {
            return MatUtils::Crop(src, dst, CropParam{5, 3, 20, 11}, queue);
        },
        {1, 4, 11, 20}, "crop");

    // 12 degrees, scale 0.9, moved: parts of the destination fall outside the source.
    const float angle = 12.0f * 3.14159265f / 180.0f;
    WarpAffineParam warp;
    warp.transform[0][0] = 0.9f * std::cos(angle);
    warp.transform[0][1] = -0.9f * std::sin(angle);
    warp.transform[0][2] = 4.3f;
    warp.transform[1][0] = 0.9f * std::sin(angle);
    warp.transform[1][1] = 0.9f * std::cos(angle);
    warp.transform[1][2] = -2.6f;
    warp.border_val = 128.0f;
    for (int type : {INTERP_NEAREST, INTERP_BILINEAR}) {
        warp.interp_type = type;
        Compare([warp](Mat& src, Mat& dst, void* queue) { return MatUtils::WarpAffine(src, dst, warp, queue); },
                {1, 4, kHeight, kWidth}, type == INTERP_NEAREST ? "warp nearest" : "warp bilinear");
    }
    Compare(
        [](Mat& src, Mat& dst, void* queue) {
            // Rows added are 2 above and 3 below, columns 4 left and 1 right. Both sums are 5, so
            // the result is 28 by 42.
            return MatUtils::CopyMakeBorder(src, dst, CopyMakeBorderParam{2, 3, 4, 1, BORDER_FILL_CONSTANT, 77.0f},
                                            queue);
        },
        {1, 4, kHeight + 5, kWidth + 5}, "border");
}

TEST_F(MetalMatConverterTest, GreyIsAFloatOnTheByteScale) {
    std::vector<uint8_t> cpu(size_t(kHeight) * kWidth);
    Mat cpu_src(DEVICE_NAIVE, N8UC4, {1, 4, kHeight, kWidth}, source_.data());
    Mat cpu_dst(DEVICE_NAIVE, NGRAY, {1, 1, kHeight, kWidth}, cpu.data());
    ASSERT_EQ(MatUtils::CvtColor(cpu_src, cpu_dst, CVT_BGRA_TO_GRAY, nullptr), KRN_OK);

    Mat metal_src = Upload(source_, kHeight, kWidth);
    Mat metal_dst(DEVICE_METAL, NCHW_FLOAT, {1, 1, kHeight, kWidth});
    // Called on the converter directly, since its CvtColor refuses colour conversion. The Metal
    // result is one float per pixel, against one byte on the CPU.
    MetalMatConverterAcc converter;
    ASSERT_EQ(converter.BGR2Gray(metal_src, metal_dst, queue_), KRN_OK);
    std::vector<float> gpu(cpu.size());
    Mat host(DEVICE_NAIVE, NCHW_FLOAT, {1, 1, kHeight, kWidth}, gpu.data());
    ASSERT_EQ(MatUtils::Copy(metal_dst, host, queue_), KRN_OK);
    // The CPU truncates the same weighted sum to a byte.
    for (size_t i = 0; i < gpu.size(); ++i) {
        // A sum of 100.7 is 100 on the CPU and 100.7 here, so the float must lie from the byte up
        // to, but not including, the next one. The 0.01 absorbs float rounding just below a whole
        // number.
        ASSERT_GE(gpu[i], cpu[i] - 0.01f) << i;
        ASSERT_LT(gpu[i], cpu[i] + 1.0f) << i;
    }
}

TEST_F(MetalMatConverterTest, ResizeRecordGridAndTheSharedPipelines) {
    Mat src = Upload(source_, kHeight, kWidth);
    Mat dst(DEVICE_METAL, N8UC4, {1, 4, 31, 50});
    // A first run outside the recorder builds the pipeline, so the recorded run below must build
    // none.
    ASSERT_EQ(MatUtils::Resize(src, dst, ResizeParam{0.0f, 0.0f, INTERP_BILINEAR}, queue_), KRN_OK);

    mtl_standin::ScopedRecorder recorder;
    ASSERT_EQ(MatUtils::Resize(src, dst, ResizeParam{0.0f, 0.0f, INTERP_BILINEAR}, queue_), KRN_OK);
    EXPECT_EQ(recorder.counts().pipelines, 0u);
    ASSERT_EQ(recorder.dispatches().size(), 1u);
    const mtl_standin::Dispatch dispatch = recorder.dispatches()[0];
    EXPECT_EQ(dispatch.kernel, "mat_converter_texture_n8uc4_resize_linear");
    // The group width is read back instead of fixed, so the check holds for whichever width was
    // chosen. The group count rounds up: with t = 32, (50 + 31) / 32 = 2 groups cover 50 columns.
    // Groups are one row high, so 31 rows need 31. t must not be 0, as it divides below.
    const NSUInteger t = dispatch.group_size.width;
    ASSERT_GT(t, 0u);
    EXPECT_EQ(dispatch.group_size.height, 1u);
    EXPECT_EQ(dispatch.groups.width, (50 + t - 1) / t);
    EXPECT_EQ(dispatch.groups.height, 31u);
    EXPECT_EQ(dispatch.groups.depth, 1u);
    EXPECT_EQ(dispatch.textures.size(), 2u);
    const std::vector<int32_t> words = dispatch.buffers.at(0).Words();
    ASSERT_EQ(words.size(), 11u);
    EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 6),
              std::vector<int32_t>({kWidth, kHeight, kWidth * kHeight, 4, 1, 1}));
    // The ratio 50 / 37 is worked out in double and rounded once to float, and the comparison is
    // exact, so the record has to match to the last bit.
    EXPECT_EQ(nimbo_test::MetalWordFloat(words[6]), static_cast<float>(50.0 / kWidth));
    EXPECT_EQ(std::vector<int32_t>(words.begin() + 8, words.end()), std::vector<int32_t>({50, 31, 1}));

    // Another library gets pipelines of its own.
    nimbo_test::ScratchDir dir;
    // This library offers the linear kernel and no nearest one, so the nearest resize below could
    // succeed only with a pipeline borrowed from the first library.
    const std::string library = dir.Write("other.metallib", "mat_converter_texture_n8uc4_resize_linear\n");
    MetalContext other;
    void* other_queue = nullptr;
    ASSERT_EQ(other.LoadLibrary({library}), KRN_OK);
    ASSERT_EQ(other.GetCommandQueue(&other_queue), KRN_OK);
    // Drops the earlier counts, so the 1 below belongs to this resize alone: the kernel is already
    // built for the first library, yet is built again here.
    recorder.Clear();
    ASSERT_EQ(MatUtils::Resize(src, dst, ResizeParam{0.0f, 0.0f, INTERP_BILINEAR}, other_queue), KRN_OK);
    EXPECT_EQ(recorder.counts().pipelines, 1u);
    // A kernel that library lacks is not taken from the first library's pipelines.
    EXPECT_EQ(MatUtils::Resize(src, dst, ResizeParam{0.0f, 0.0f, INTERP_NEAREST}, other_queue).message(),
              "mat converter func not found");
}

TEST_F(MetalMatConverterTest, WarpRecordsTheInverseTransform) {
    Mat src = Upload(source_, kHeight, kWidth);
    Mat dst(DEVICE_METAL, N8UC4, {1, 4, kHeight, kWidth});
    struct Case {
        float transform[2][3];
        int interp_type, border_type;
        float inverse[6];
        const char* kernel;
    };
    // Undoing x' = 2x + 3 gives x = 0.5x' - 1.5, and y' = 4y + 5 gives y = 0.25y' - 1.25, the
    // first inverse. The second matrix has determinant 1 * 4 - 2 * 2 = 0.
    const Case cases[] = {
        {{{2, 0, 3}, {0, 4, 5}},
         INTERP_BILINEAR,
         0,
         {0.5f, 0, -1.5f, 0, 0.25f, -1.25f},
         "mat_converter_texture_n8uc4_warpaffine_linear_const"},
        // Singular: no inverse, all six entries 0. Nearest takes any border type.
        {{{1, 2, 3}, {2, 4, 6}},
         INTERP_NEAREST,
         1,
         {0, 0, 0, 0, 0, 0},
         "mat_converter_texture_n8uc4_warpaffine_nearest_const"},
    };
    for (const Case& c : cases) {
        WarpAffineParam param;
        std::memcpy(param.transform, c.transform, sizeof(param.transform));
        param.interp_type = c.interp_type;
        param.border_type = c.border_type;
        param.border_val = 9.0f;
        mtl_standin::ScopedRecorder recorder;
        ASSERT_EQ(MatUtils::WarpAffine(src, dst, param, queue_), KRN_OK) << c.kernel;
        ASSERT_EQ(recorder.dispatches().size(), 1u);
        EXPECT_EQ(recorder.dispatches()[0].kernel, c.kernel);
        const std::vector<int32_t> words = recorder.dispatches()[0].buffers.at(0).Words();
        ASSERT_EQ(words.size(), 17u);
        for (int i = 0; i < 6; ++i) {
            // Words 8 to 13 hold the inverse row by row, followed by the interpolation type, the
            // border type and the border value, 17 words in total.
            EXPECT_EQ(nimbo_test::MetalWordFloat(words[8 + i]), c.inverse[i]) << c.kernel << " " << i;
            // A singular map gives zero words, not negative zeros.
            if (c.inverse[i] == 0.0f && c.interp_type == INTERP_NEAREST) {
                // -0.0f equals 0.0f as a float, so the word itself is compared. Nearest marks the
                // singular row; the zeros of the other inverse may carry either sign.
                EXPECT_EQ(words[8 + i], 0) << i;
            }
        }
        EXPECT_EQ(words[14], c.interp_type);
        EXPECT_EQ(words[15], c.border_type);
        EXPECT_EQ(nimbo_test::MetalWordFloat(words[16]), 9.0f);
    }
}

TEST_F(MetalMatConverterTest, BordersOfFloatTensors) {
    const DimsVector dims = {1, 2, 3, 4};
    std::vector<float> values = nimbo_test::Ramp(24);
    Mat host(DEVICE_NAIVE, NCHW_FLOAT, dims, values.data());
    Mat src(DEVICE_METAL, NCHW_FLOAT, dims);
    ASSERT_EQ(MatUtils::Copy(host, src, queue_), KRN_OK);

    // Made without dims: the operation fills them in from the source and the borders, 1 + 3 + 2 =
    // 6 rows and 3 + 4 + 0 = 7 columns.
    Mat dst(DEVICE_METAL, NCHW_FLOAT);
    mtl_standin::ScopedRecorder recorder;
    const CopyMakeBorderParam param{1, 2, 3, 0, BORDER_FILL_CONSTANT, 7.5f};
    ASSERT_EQ(MatUtils::CopyMakeBorder(src, dst, param, queue_), KRN_OK);
    ASSERT_EQ(dst.GetDims(), DimsVector({1, 2, 6, 7}));
    ASSERT_EQ(recorder.dispatches().size(), 1u);
    const mtl_standin::Dispatch dispatch = recorder.dispatches()[0];
    EXPECT_EQ(dispatch.kernel, "copymakeborder_nchw_constant");
    const NSUInteger t = dispatch.group_size.width;
    EXPECT_EQ(dispatch.groups.width, (7 + t - 1) / t);
    EXPECT_EQ(dispatch.groups.height, 6u);
    EXPECT_EQ(dispatch.groups.depth, 2u);
    EXPECT_EQ(dispatch.buffers.at(2).Words().size(), 10u);

    std::vector<float> got(2 * 6 * 7);
    Mat back(DEVICE_NAIVE, NCHW_FLOAT, {1, 2, 6, 7}, got.data());
    ASSERT_EQ(MatUtils::Copy(dst, back, queue_), KRN_OK);
    for (int c = 0; c < 2; ++c) {
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 7; ++x) {
                // An inside cell is one row down and three columns right of its source. For c = 1,
                // y = 1, x = 3, the result index is (6 + 1) * 7 + 3 = 52 and the source index (3 +
                // 0) * 4 + 0 = 12.
                const bool inside = y >= 1 && y < 4 && x >= 3;
                const float want = inside ? values[size_t((c * 3 + y - 1) * 4 + x - 3)] : 7.5f;
                EXPECT_EQ(got[size_t((c * 6 + y) * 7 + x)], want) << c << " " << y << " " << x;
            }
        }
    }
}

TEST_F(MetalMatConverterTest, GpuOperationsRefuseWhatTheyDoNotServe) {
    Mat src = Upload(source_, kHeight, kWidth);
    Mat dst(DEVICE_METAL, N8UC4, {1, 4, kHeight, kWidth});
    Mat tensor(DEVICE_METAL, NCHW_FLOAT, {1, 4, kHeight, kWidth});
    Mat other_tensor(DEVICE_METAL, NCHW_FLOAT, {1, 4, kHeight, kWidth});
    std::vector<uint8_t> host_bytes = source_;
    Mat host(DEVICE_NAIVE, N8UC4, {1, 4, kHeight, kWidth}, host_bytes.data());
    MetalContext no_library;
    void* no_library_queue = nullptr;
    // A queue can be had with no library loaded; the refusal comes later, when an operation runs
    // on it.
    ASSERT_EQ(no_library.GetCommandQueue(&no_library_queue), KRN_OK);

    MetalMatConverterAcc acc;
    WarpAffineParam linear_border;
    linear_border.transform[0][0] = linear_border.transform[1][1] = 1.0f;
    linear_border.interp_type = INTERP_BILINEAR;
    // Border type 1 is refused with bilinear sampling, while the warp test above accepts it with
    // nearest.
    linear_border.border_type = 1;
    struct Case {
        std::function<Status()> op;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {[&] {
             return acc.Resize(src, dst, ResizeParam{1, 1, 2}, queue_);
         },
         0x6002, "mat converter func not found"},
        {[&] {
             return acc.Resize(tensor, other_tensor, ResizeParam{1, 1, 0}, queue_);
         },
         0x1000, "mat type not support yet"},
        {[&] {
             return acc.Resize(src, tensor, ResizeParam{1, 1, 0}, queue_);
         },
         0x1000, "src and dst mat type must be same"},
        {[&] {
             return acc.Resize(src, dst, ResizeParam{1, 1, 0}, nullptr);
         },
         0x5000, "command queue is nil"},
        {[&] {
             return acc.Resize(src, dst, ResizeParam{1, 1, 0}, no_library_queue);
         },
         0x6002, "metal library is nil"},
        {[&] {
             // Both mats are on the host, so the check for equal devices passes and the missing
             // source texture is what stops the call.
             return MetalMatConverterAcc().Resize(host, host, ResizeParam{1, 1, 0}, queue_);
         },
         0x5000, "src GetTexture return nil"},
        {[&] {
             return acc.Crop(src, host, CropParam{0, 0, 4, 4}, queue_);
         },
         0x1000, "src and dst device type must be same"},
        {[&] { return acc.WarpAffine(src, dst, linear_border, queue_); }, 0x1000, "not support yet"},
        {[&] {
             return acc.CopyMakeBorder(src, dst, CopyMakeBorderParam{0, 0, 0, 0, 1, 0.0f}, queue_);
         },
         0x6002, "border type not support yet"},
        {[&] { return acc.BGR2Gray(tensor, other_tensor, queue_); }, 0x1000, "mat type not support yet"},
        {[&] { return acc.CvtColor(src, dst, CVT_BGRA_TO_GRAY, queue_); }, 0x1000,
         "metal not support color conversion"},
        {[&] { return acc.ResizeAndPaste(src, dst, ResizeParam(), PasteParam(), queue_); }, 0x1000,
         "metal not support ResizeAndPaste conversion"},
        {[&] {
             std::vector<Mat> mats = {src};
             return acc.ConcatMatWithBatch(mats, dst, queue_);
         },
         0x1000, "metal not support ConcatMatWithBatch conversion"},
    };
    for (const Case& c : cases) {
        const Status status = c.op();
        EXPECT_EQ(status, c.code) << c.message;
        EXPECT_EQ(status.message(), c.message);
    }
}

TEST_F(MetalMatConverterTest, CopiesMoveImagesAndTensorsBothWays) {
    // BGRA images and float tensors round-trip unchanged.
    Mat image = Upload(source_, kHeight, kWidth);
    EXPECT_EQ(Download(image), source_);
    std::vector<float> values = nimbo_test::RandomFloats(2 * 3 * 5 * 7, 9);
    Mat host_tensor(DEVICE_NAIVE, NCHW_FLOAT, {2, 3, 5, 7}, values.data());
    Mat tensor(DEVICE_METAL, NCHW_FLOAT, {2, 3, 5, 7});
    ASSERT_EQ(MatUtils::Copy(host_tensor, tensor, queue_), KRN_OK);
    std::vector<float> back(values.size());
    Mat host_back(DEVICE_ARM, NCHW_FLOAT, {2, 3, 5, 7}, back.data());
    ASSERT_EQ(MatUtils::Copy(tensor, host_back, queue_), KRN_OK);
    // Exact equality, which a trip through half floats would break for values that need more than
    // 11 significant bits.
    EXPECT_EQ(back, values);

    // A host BGRA image goes in by one region replacement, no kernel.
    {
        mtl_standin::ScopedRecorder recorder;
        Upload(source_, kHeight, kWidth);
        EXPECT_TRUE(recorder.dispatches().empty());
        EXPECT_EQ(recorder.counts().commits, 0u);
    }

    // Three-byte host images: alpha 255 on the way in, dropped on the way out.
    std::vector<uint8_t> bgr = nimbo_test::RandomBytes(size_t(kHeight) * kWidth * 3, 5);
    Mat host_bgr(DEVICE_NAIVE, N8UC3, {1, 3, kHeight, kWidth}, bgr.data());
    Mat bgra(DEVICE_METAL, N8UC4, {1, 4, kHeight, kWidth});
    MetalMatConverterAcc acc;
    mtl_standin::ScopedRecorder recorder;
    ASSERT_EQ(acc.Copy(host_bgr, bgra, queue_), KRN_OK);
    ASSERT_EQ(recorder.dispatches().size(), 1u);
    const mtl_standin::Dispatch dispatch = recorder.dispatches()[0];
    EXPECT_EQ(dispatch.kernel, "copy_n8uc3_cpu_to_n8uc4_metal");
    const NSUInteger t = dispatch.group_size.width;
    EXPECT_EQ(dispatch.groups.width, (kWidth + t - 1) / t);
    EXPECT_EQ(dispatch.groups.height, NSUInteger(kHeight));
    EXPECT_EQ(dispatch.groups.depth, 1u);
    EXPECT_EQ(dispatch.buffers.at(1).Words(), std::vector<int32_t>({kWidth, kHeight, kWidth * kHeight, 3, 1, 1}));
    const std::vector<uint8_t> four = Download(bgra);
    for (size_t i = 0; i < size_t(kHeight) * kWidth; ++i) {
        ASSERT_EQ(std::vector<uint8_t>(four.begin() + i * 4, four.begin() + i * 4 + 4),
                  std::vector<uint8_t>({bgr[i * 3], bgr[i * 3 + 1], bgr[i * 3 + 2], 255}))
            << i;
    }
    std::vector<uint8_t> three(bgr.size());
    Mat host_three(DEVICE_NAIVE, N8UC3, {1, 3, kHeight, kWidth}, three.data());
    ASSERT_EQ(acc.Copy(bgra, host_three, queue_), KRN_OK);
    EXPECT_EQ(three, bgr);
    // Download ran under this recorder too, so the last entry is read instead of a fixed index.
    EXPECT_EQ(recorder.dispatches().back().kernel, "copy_n8uc4_metal_to_n8uc3_cpu");
}

TEST_F(MetalMatConverterTest, CopiesRefuseMismatchedPairs) {
    std::vector<float> floats(4 * 4 * 3);
    Mat host_tensor(DEVICE_NAIVE, NCHW_FLOAT, {1, 3, 4, 4}, floats.data());
    Mat wide_tensor(DEVICE_METAL, NCHW_FLOAT, {1, 3, 4, 5});
    Mat image = Upload(source_, kHeight, kWidth);
    Mat other_image(DEVICE_METAL, N8UC4, {1, 4, kHeight, kWidth});
    std::vector<uint8_t> bytes = source_;
    Mat host_image(DEVICE_NAIVE, N8UC4, {1, 4, kHeight, kWidth}, bytes.data());
    Mat odd_device(static_cast<DeviceType>(0x10), N8UC4, {1, 4, kHeight, kWidth}, bytes.data());
    Mat host_gray(DEVICE_NAIVE, NGRAY, {1, 1, kHeight, kWidth}, bytes.data());
    // One row short, 22 against 23. Its three channels are no obstacle, as the three-byte copy
    // above goes into a four-channel mat.
    Mat short_bgr(DEVICE_NAIVE, N8UC3, {1, 3, kHeight - 1, kWidth}, bytes.data());
    Mat metal_tensor(DEVICE_METAL, NCHW_FLOAT, {1, 4, kHeight, kWidth});

    MetalMatConverterAcc acc;
    struct Case {
        Mat* src;
        Mat* dst;
        void* queue;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {&host_tensor, &wide_tensor, queue_, 0x6002, "src and dst shape not match"},
        {&odd_device, &image, queue_, 0x6002, "device type not support yet"},
        {&image, &other_image, queue_, 0x1000, "metal not support copy between metal mats"},
        {&host_image, &host_image, queue_, 0x6002, "neither src nor dst is not Metal Mat"},
        {&host_gray, &image, queue_, 0x1000, "mat type not support yet"},
        {&host_image, &metal_tensor, queue_, 0x6002, "src and dst mat type must be same"},
        {&short_bgr, &image, queue_, 0x6002, "src and dst shape not match"},
        {&host_image, &image, nullptr, 0x5000, "command queue is nil"},
    };
    for (const Case& c : cases) {
        const Status status = acc.Copy(*c.src, *c.dst, c.queue);
        EXPECT_EQ(status, c.code) << c.message;
        EXPECT_EQ(status.message(), c.message);
    }
    // The engine's entry routes two Metal mats here as well.
    EXPECT_EQ(MatUtils::Copy(image, other_image, queue_).message(), "metal not support copy between metal mats");
}

TEST_F(MetalMatConverterTest, GpuObjectsSmallerThanTheirMatsAreRefused) {
    // Mats that wrap a GPU object of the caller's, smaller than their dims say.
    std::shared_ptr<MTLDevice> device = MTLCreateSystemDefaultDevice();
    // 16 bytes, where the 3 * 4 * 4 float tensor below needs 192; the texture is 8 by 8 against 37
    // by 23.
    std::shared_ptr<MTLBuffer> small_buffer = device->newBufferWithLength(16, MTLResourceStorageModeShared);
    auto descriptor = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatBGRA8Unorm, 8, 8, false);
    std::shared_ptr<MTLTexture> small_texture = device->newTextureWithDescriptor(*descriptor);
    ASSERT_NE(small_buffer, nullptr);
    ASSERT_NE(small_texture, nullptr);
    // Retaining gives the mats a plain handle to wrap; each handle is released once below, after
    // the last use of the mat that holds it.
    void* buffer_handle = mtl_standin::BridgingRetain(small_buffer);
    void* texture_handle = mtl_standin::BridgingRetain(small_texture);
    Mat tensor(DEVICE_METAL, NCHW_FLOAT, {1, 3, 4, 4}, buffer_handle);
    Mat image(DEVICE_METAL, N8UC4, {1, 4, kHeight, kWidth}, texture_handle);

    std::vector<float> floats(3 * 4 * 4, 1.0f);
    Mat host_tensor(DEVICE_NAIVE, NCHW_FLOAT, {1, 3, 4, 4}, floats.data());
    Mat host_image(DEVICE_NAIVE, N8UC4, {1, 4, kHeight, kWidth}, source_.data());
    MetalMatConverterAcc acc;
    Status status = acc.Copy(host_tensor, tensor, queue_);
    EXPECT_EQ(status, 0x5000);
    EXPECT_EQ(status.message(), "metal command buffer failed");
    EXPECT_EQ(acc.Copy(tensor, host_tensor, queue_).message(), "metal command buffer failed");
    // The refused download must not have touched the host memory, which still holds the 1.0 it was
    // filled with.
    EXPECT_EQ(floats, std::vector<float>(3 * 4 * 4, 1.0f));
    // An image upload is a region replacement without a command buffer, so it reports the size
    // with its own message; the copies that go through a command buffer fail there instead.
    EXPECT_EQ(acc.Copy(host_image, image, queue_).message(), "dst texture is smaller than the image");
    EXPECT_EQ(acc.Copy(image, host_image, queue_).message(), "metal command buffer failed");
    Mat dst(DEVICE_METAL, N8UC4, {1, 4, kHeight, kWidth});
    EXPECT_EQ(acc.Crop(image, dst, CropParam{0, 0, 4, 4}, queue_).message(), "metal command buffer failed");
    mtl_standin::BridgingRelease(buffer_handle);
    mtl_standin::BridgingRelease(texture_handle);

    // A pipeline that cannot be built.
    mtl_standin::ScopedSettings settings;
    // The error is set on copy_nchw_to_cpu while the call below copies towards Metal, and that
    // call is still expected to fail. good_tensor has its full size, so the buffer is not the
    // cause.
    settings.SetPipelineBuildError("copy_nchw_to_cpu", "broken");
    Mat good_tensor(DEVICE_METAL, NCHW_FLOAT, {1, 3, 4, 4});
    status = acc.Copy(host_tensor, good_tensor, queue_);
    EXPECT_EQ(status, 0x6002);
    EXPECT_EQ(status.message(), "copy pipeline is nil");
}

TEST_F(MetalMatConverterTest, ConvertersOnSeveralThreadsShareThePipelines) {
    Mat src = Upload(source_, kHeight, kWidth);
    Mat reference(DEVICE_METAL, N8UC4, {1, 4, 17, 29});
    ASSERT_EQ(MatUtils::Resize(src, reference, ResizeParam{0.0f, 0.0f, INTERP_BILINEAR}, queue_), KRN_OK);
    const std::vector<uint8_t> want = Download(reference);

    // Sized before the threads start and not resized afterwards, so each thread can fill its own
    // element without a lock.
    std::vector<std::vector<uint8_t>> results(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        // i is copied because the loop moves on; the references stay valid because the threads are
        // joined before the test ends.
        threads.emplace_back([&, i] {
            // Context, queue and destination belong to the thread; src is the one mat the threads
            // share, and they use it as a source.
            MetalContext context;
            void* queue = nullptr;
            if (context.LoadLibrary({NIMBO_METAL_LIBRARY}) != KRN_OK || context.GetCommandQueue(&queue) != KRN_OK) {
                // Leaving early keeps results[i] empty, which the comparison on the main thread
                // reports as a mismatch, so no assertion is needed here.
                return;
            }
            Mat dst(DEVICE_METAL, N8UC4, {1, 4, 17, 29});
            for (int round = 0; round < 5; ++round) {
                if (MatUtils::Resize(src, dst, ResizeParam{0.0f, 0.0f, INTERP_BILINEAR}, queue) != KRN_OK) return;
            }
            results[i].resize(want.size());
            Mat host(DEVICE_NAIVE, N8UC4, {1, 4, 17, 29}, results[i].data());
            MatUtils::Copy(dst, host, queue);
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Exact, with no one-level tolerance, as the same kernel ran on the same input; read after the
    // joins, so no thread is still writing.
    for (const std::vector<uint8_t>& result : results) EXPECT_EQ(result, want);
}

}  // namespace
}  // namespace krni
