/*
 * Tests resizing and grid sampling on the CPU device with hand-computed values, and compares
 * unaligned bilinear and bicubic resizing with OpenCV. Most resize cases go through the Resize
 * helper, which builds the blobs, runs the layer once and returns the output. The runtime-shape
 * test instead keeps one layer object and calls Init before asking it repeatedly for output
 * shapes, each successful call updating both the parameter and the output blob's dims. Refusals
 * are checked by status code, message or both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "krn/core/abstract_device.h"
#include "krn/device/cpu/acc/cpu_grid_sample_layer_acc.h"
#include "krn/device/cpu/acc/cpu_upsample_layer_acc.h"
#include "krn/interpreter/layer_param/grid_sample_layer_param.h"
#include "krn/interpreter/layer_param/upsample_layer_param.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::BlobFactory;
using nimbo_test::RunAcc;

// Takes the batch and channel counts from in_dims and the output height and width from oh and ow,
// height first. The run's status goes only to the optional pointer, so callers that omit it notice
// a failure through wrong values alone.
std::vector<float> Resize(int mode, int align, const DimsVector& in_dims, const std::vector<float>& x, int oh, int ow,
                          Status* status = nullptr) {
    UpsampleLayerParam param;
    param.mode          = mode;
    param.align_corners = align;
    BlobFactory blobs;
    Blob* in  = blobs.Make(in_dims, DATA_TYPE_FLOAT, x);
    Blob* out = blobs.Make({in_dims[0], in_dims[1], oh, ow});
    const Status s = RunAcc(LAYER_UPSAMPLE, &param, nullptr, {in}, {out});
    if (status) *status = s;
    return BlobFactory::Values(out);
}

TEST(CpuUpsampleLayerAccTest, NearestAndBilinearEdges) {
    EXPECT_EQ(Resize(1, 0, {1, 1, 2, 2}, {1, 2, 3, 4}, 4, 4),
              (std::vector<float>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
    // Nearest mode scales the output index and cuts the fraction: row 1 maps to 1 * 3 / 2 = 1.5,
    // so source row 1. Going by pixel centres would give 2.25 and read 30 instead.
    EXPECT_EQ(Resize(1, 0, {1, 1, 3, 1}, {10, 20, 30}, 2, 1), (std::vector<float>{10, 20}));  // rows 0 and 1
    // Source rows -0.25 (clamped), 0.25, 0.75, 1.25 (the last row is its own neighbour).
    EXPECT_EQ(Resize(2, 0, {1, 1, 2, 1}, {0, 4}, 4, 1), (std::vector<float>{0, 1, 3, 4}));
    // With aligned corners, the step is (in - 1) / (out - 1), so the last of the 5 columns maps to
    // 4 * 1/4 = 1, the last source column. Index 4 is thus the top-right corner.
    const std::vector<float> aligned = Resize(2, 1, {1, 1, 2, 2}, {0, 4, 8, 12}, 4, 5);
    EXPECT_FLOAT_EQ(aligned.front(), 0.0f);  // ends onto ends
    EXPECT_FLOAT_EQ(aligned[4], 4.0f);
    EXPECT_FLOAT_EQ(aligned.back(), 12.0f);
    const std::vector<float> image = {3, -1, 4, 1, -5, 9, 2, 6, -5, 3, 5, 8};
    EXPECT_EQ(Resize(3, 0, {1, 1, 3, 4}, image, 3, 4), image);  // bicubic at equal size: t = 0 everywhere
    Status mode;
    Resize(4, 0, {1, 1, 3, 4}, image, 6, 8, &mode);
    EXPECT_EQ(static_cast<int>(mode), KRNERR_MODEL_ERR);
    EXPECT_EQ(mode.message(), "Error: Upsample dont support resize type");
}

TEST(CpuUpsampleLayerAccTest, UnalignedMatchesOpenCv) {
    const int h = 5, w = 7;
    std::vector<float> x(2 * h * w);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.9f * i) * 3 + 0.1f * (i % 5);
    for (int mode : {2, 3}) {
        // cv::Size takes the width first. The three sizes enlarge both sides, shrink both, and
        // widen while reducing the height.
        for (const cv::Size size : {cv::Size(11, 9), cv::Size(4, 3), cv::Size(13, 2)}) {
            // Packs the mode and width into one number, so 2011 means mode 2 at width 11.
            SCOPED_TRACE(mode * 1000 + size.width);
            const std::vector<float> got = Resize(mode, 0, {1, 2, h, w}, x, size.height, size.width);
            for (int c = 0; c < 2; ++c) {
                // The matrix is only a header over channel c's plane inside x and copies nothing,
                // so x must stay alive and unresized while it is used.
                cv::Mat src(h, w, CV_32F, x.data() + c * h * w), dst;
                cv::resize(src, dst, size, 0, 0, mode == 2 ? cv::INTER_LINEAR : cv::INTER_CUBIC);
                for (int i = 0; i < size.area(); ++i)
                    EXPECT_NEAR(got[c * size.area() + i], dst.at<float>(i / size.width, i % size.width), 1e-5) << i;
            }
        }
    }
}

TEST(CpuUpsampleLayerAccTest, Int8GoesThroughFloat) {
    UpsampleLayerParam param;
    param.mode = 1;
    BlobFactory blobs;
    BlobInt8* in  = blobs.MakeInt8({1, 1, 1, 2}, {10, -6}, {0.5f});
    BlobInt8* out = blobs.MakeInt8({1, 1, 2, 4}, {}, {0.25f});
    ASSERT_EQ(RunAcc(LAYER_UPSAMPLE, &param, nullptr, {in}, {out}), KRN_OK);
    // Values returns the stored int8 codes, not real values. Code 10 stands for 10 * 0.5 = 5,
    // which is 5 / 0.25 = 20 at the output scale, and -6 becomes -12; copying the codes unchanged
    // would fail.
    EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{20, 20, -12, -12, 20, 20, -12, -12}));
}

TEST(CpuUpsampleLayerAccTest, RuntimeScalesAndSizes) {
    BlobFactory blobs;
    Blob* image = blobs.Make({1, 2, 8, 8});
    Blob* out   = blobs.Make({1, 2, 8, 8});
    UpsampleLayerParam param;
    param.mode = 2;
    // The layer keeps using param after Init and writes the runtime scales and sizes into it, so
    // param must outlive acc. Being declared first, it is destroyed last.
    std::unique_ptr<AbstractLayerAcc> acc(GetDevice(DEVICE_NAIVE)->CreateLayerAcc(LAYER_UPSAMPLE));
    Blob* scales = blobs.Make({4}, DATA_TYPE_FLOAT, {1, 1, 2, 3});
    ASSERT_EQ(acc->Init(nullptr, &param, nullptr, {image, scales}, {out}), KRN_OK);
    ASSERT_EQ(acc->InferRuntimeOutputShape({image, scales}, {out}), KRN_OK);
    // The input lists scales in batch, channel, height, width order, but the parameter stores
    // width first. Height becomes 8 * 2 = 16 and width 8 * 3 = 24.
    EXPECT_EQ(param.scales, (std::vector<float>{3, 2}));
    EXPECT_EQ(out->GetBlobDesc().dims, (DimsVector{1, 2, 16, 24}));

    Blob* sizes = blobs.Make({4}, DATA_TYPE_INT64, {1, 2, 5, 6});
    // Sizes are read from the fourth input, so the third slot has to be filled, here by repeating
    // the scales. The sizes decide the shape even though scales are present too.
    ASSERT_EQ(acc->InferRuntimeOutputShape({image, scales, scales, sizes}, {out}), KRN_OK);
    EXPECT_EQ(param.sizes, (std::vector<int>{6, 5}));
    EXPECT_EQ(out->GetBlobDesc().dims, (DimsVector{1, 2, 5, 6}));

    // One element is too few for either role. The same blob yields the scales error with two
    // inputs and the sizes error with four, showing which input is examined.
    Blob* one = blobs.Make({1}, DATA_TYPE_FLOAT, {2});
    Status s  = acc->InferRuntimeOutputShape({image, one}, {out});
    EXPECT_EQ(static_cast<int>(s), KRNERR_PARAM_ERR);
    EXPECT_EQ(s.message(), "Error: Upsample has invalid scales count");
    EXPECT_EQ(acc->InferRuntimeOutputShape({image, one, one, one}, {out}).message(),
              "Error: Upsample has invalid sizes count");
    Blob* int_scales = blobs.Make({4}, DATA_TYPE_INT32, {1, 1, 2, 3});
    // The count of four is right here, so it is the integer type of the scales that causes the
    // refusal.
    EXPECT_EQ(static_cast<int>(acc->InferRuntimeOutputShape({image, int_scales}, {out})), KRNERR_PARAM_ERR);
}

TEST(CpuGridSampleLayerAccTest, BilinearWithZeroPadding) {
    BlobFactory blobs;
    // Two channels of 2 x 4.
    Blob* image = blobs.Make({1, 2, 2, 4}, DATA_TYPE_FLOAT, {1, 2, 3, 4, 5, 6, 7, 8, 10, 20, 30, 40, 50, 60, 70, 80});
    // (-1, -1): a quarter of the top-left pixel; (-0.25, -0.5): pixel (1, 0)
    // exactly; (0, 0): halfway between four pixels; (-2, 0): nothing.
    Blob* grid = blobs.Make({1, 1, 4, 2}, DATA_TYPE_FLOAT, {-1, -1, -0.25f, -0.5f, 0, 0, -2, 0});
    // A grid value g maps to pixel ((g + 1) * size - 1) / 2, with x before y. The point (-1, -1)
    // lands at (-0.5, -0.5), where only pixel 1 is inside, with weight 0.5 * 0.5, giving 0.25. The
    // point (0, 0) lands at (1.5, 0.5) and averages 2, 3, 6 and 7 to 4.5. The second channel holds
    // ten times the values, so its results are ten times as large.
    Blob* out  = blobs.Make({1, 2, 1, 4});
    GridSampleLayerParam param;
    ASSERT_EQ(RunAcc(LAYER_GRIDSAMPLE, &param, nullptr, {image, grid}, {out}), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{0.25f, 2, 4.5f, 0, 2.5f, 20, 45, 0}));

    param.mode = 1;
    Status s   = RunAcc(LAYER_GRIDSAMPLE, &param, nullptr, {image, grid}, {out});
    EXPECT_EQ(static_cast<int>(s), KRNERR_PARAM_ERR);
    EXPECT_EQ(s.message(), "CPU GridSample: mode 1 is not supported: the sampling is bilinear (mode 2)");
    EXPECT_EQ(RunAcc(LAYER_GRIDSAMPLE, nullptr, nullptr, {image, grid}, {out}).message(), "Error: param is nil");
    // The mode must be valid again, or the mode check could hide the shape check. The new grid has
    // 3 points for an output 4 wide.
    param.mode       = 2;
    Blob* short_grid = blobs.Make({1, 1, 3, 2});
    EXPECT_EQ(RunAcc(LAYER_GRIDSAMPLE, &param, nullptr, {image, short_grid}, {out}).message(),
              "Error: grid sample inputs do not fit the output");
}

}  // namespace
}  // namespace krni
