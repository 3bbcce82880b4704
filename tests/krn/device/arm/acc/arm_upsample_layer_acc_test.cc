/*
 * Resizes small float and int8 blobs with the ARM upsample layer, where mode 1 is nearest, 2
 * bilinear and 3 bicubic. Short helpers build the parameter, run a layer through the harness and
 * return its output as floats, so int8 bytes and float results can be compared directly. The
 * results are held against hand-worked samples, the float path, OpenCV and the naive CPU device.
 * Refusals are checked by running the layer code directly on blobs whose output dims are set by
 * hand.
 */
#include "krn/device/arm/acc/arm_upsample_layer_acc.h"

#include <gtest/gtest.h>

#include <memory>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "krn/interpreter/layer_param/upsample_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/arm_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::LayerHarness;

std::shared_ptr<UpsampleLayerParam> ResizeTo(int mode, int ow, int oh, int align_corners = 0) {
    auto p = std::make_shared<UpsampleLayerParam>();
    p->mode = mode;
    p->align_corners = align_corners;
    // Both lists run width first, the reverse of the blob dims. The scales repeat the target
    // extents instead of giving ratios, so these tests rely on the sizes taking precedence: a
    // 2-wide input resized to 2 carries a scale of 2, yet two columns are expected.
    p->sizes = {ow, oh};
    p->scales = {static_cast<float>(ow), static_cast<float>(oh)};
    return p;
}

std::vector<float> ArmResized(const std::shared_ptr<UpsampleLayerParam>& param, const DimsVector& dims,
                              const std::vector<float>& values) {
    ArmLayerHarness h(LAYER_UPSAMPLE, param);
    h.AddInput(dims, DATA_TYPE_FLOAT, values);
    // The output is added without dims because Init works them out from the parameter. The checks
    // do not stop the function, as it has to return a vector.
    h.AddOutput();
    EXPECT_EQ(h.Init(), KRN_OK);
    EXPECT_EQ(h.Forward(), KRN_OK);
    return h.OutputValues();
}

// An int8 upsample from one scale into another; returns the output bytes.
std::vector<float> ArmResizedInt8(const std::shared_ptr<UpsampleLayerParam>& param, const DimsVector& dims,
                                  const std::vector<int8_t>& values, float in_scale, float out_scale) {
    ArmLayerHarness h(LAYER_UPSAMPLE, param);
    h.AddInt8Input(dims, values, {in_scale});
    // The empty dims are filled in by the layer, but the output scale has to be given here, since
    // it decides whether the bytes are rescaled.
    h.AddOutput(h.blobs.MakeInt8({}, {}, {out_scale}, {0}, "resized"));
    EXPECT_EQ(h.Init(), KRN_OK);
    EXPECT_EQ(h.Forward(), KRN_OK);
    return h.OutputValues();
}

TEST(ArmUpsampleTest, EqualExtentsCopyUnlessRequantised) {
    // Nothing is resized. (A mode other than 1, 2 and 3 the layer refuses.)
    EXPECT_EQ(ArmResized(ResizeTo(2, 2, 1), {1, 1, 1, 2}, {1.5f, -2}), (std::vector<float>{1.5f, -2}));
    // Scales 0.02 into 0.01 double the bytes, saturating; 1.005 is within 1/128 and copies.
    EXPECT_EQ(ArmResizedInt8(ResizeTo(1, 2, 1), {1, 1, 1, 2}, {10, 100}, 0.02f, 0.01f), (std::vector<float>{20, 127}));
    // Bilinear must rescale at equal extents just as nearest does: 10 doubles to 20, and 100 would
    // be 200, which saturates at 127.
    EXPECT_EQ(ArmResizedInt8(ResizeTo(2, 2, 1), {1, 1, 1, 2}, {10, 100}, 0.02f, 0.01f), (std::vector<float>{20, 127}));
    // The second byte is chosen to tell a copy from a rescale: 101 * 1.005 is 101.505, which would
    // round to 102, while a copy leaves 101.
    EXPECT_EQ(ArmResizedInt8(ResizeTo(1, 2, 1), {1, 1, 1, 2}, {10, 101}, 0.01005f, 0.01f),
              (std::vector<float>{10, 101}));
}

// Without aligned corners an output column samples at (x + 0.5) * in / out - 0.5, limited to the
// input. For 2 into 4 the second column lies at 0.25, so 0 and 4 blend to 1. A single output
// column is the exception: the formula would put it at column 1 of 3, but column 0 is expected.
TEST(ArmUpsampleTest, SamplingCoordinates) {
    // Nearest 2x: output rows 0-1 from row 0, rows 2-3 from row 1.
    const std::vector<float> nearest = ArmResized(ResizeTo(1, 2, 4), {1, 1, 2, 1}, {3, 7});
    EXPECT_EQ(nearest, (std::vector<float>{3, 3, 3, 3, 7, 7, 7, 7}));
    // Bilinear 2 -> 4 columns: coordinates 0 (clamped), 0.25, 0.75, 1.25 (column 1 twice).
    EXPECT_EQ(ArmResized(ResizeTo(2, 4, 1), {1, 1, 1, 2}, {0, 4}), (std::vector<float>{0, 1, 3, 4}));
    // Aligned corners, 2 -> 3 columns: 0, 0.5, 1.
    EXPECT_EQ(ArmResized(ResizeTo(2, 3, 1, 1), {1, 1, 1, 2}, {0, 4}), (std::vector<float>{0, 2, 4}));
    // A width of 1 samples column 0.
    EXPECT_EQ(ArmResized(ResizeTo(2, 1, 1), {1, 1, 1, 3}, {5, 6, 7}), (std::vector<float>{5}));
}

TEST(ArmUpsampleTest, ConstantsStayConstant) {
    // Interpolation weights that do not add up to one would shift a constant image. Enlarging 4 by
    // 3 to 7 by 5 makes bicubic reach past the borders too, where the samples it repeats must
    // still carry full weight.
    for (float v : ArmResized(ResizeTo(3, 7, 5), {1, 3, 3, 4}, std::vector<float>(36, 2.5f))) EXPECT_FLOAT_EQ(v, 2.5f);
    // Fixed point for up to four channels, the per-pixel form for more.
    for (int channels : {3, 6}) {
        const std::vector<int8_t> values(channels * 6, -77);
        // Equal input and output scales leave the bytes without a rescale, so any change from -77
        // would come from the fixed-point weights.
        for (float v : ArmResizedInt8(ResizeTo(2, 5, 7), {1, channels, 2, 3}, values, 0.1f, 0.1f)) {
            EXPECT_EQ(v, -77.0f) << channels;
        }
    }
}

// The fixed-point int8 paths (row cache for up to four channels, per pixel
// beyond) stay within one step of the float interpolation of the same bytes.
TEST(ArmUpsampleTest, Int8FixedPointFollowsTheFloatPath) {
    for (int channels : {3, 6}) {
        for (int align : {0, 1}) {
            const DimsVector dims = {2, channels, 5, 4};
            const size_t count = 2 * channels * 20;
            std::vector<float> values = nimbo_test::RandomFloats(count, 59, -120.0f, 120.0f);
            // Dropping the fraction gives both paths the same numbers, since the later cast to
            // int8 then changes nothing. The range of 120 either way stays inside int8.
            for (float& v : values) v = static_cast<float>(static_cast<int>(v));
            const auto param = ResizeTo(2, 9, 11, align);
            const std::vector<float> wide = ArmResized(param, dims, values);
            // With the same scale on both sides the output bytes are in the units of the input, so
            // they can be set directly against the float result. The difference of up to one step
            // leaves room for rounding to whole bytes.
            const std::vector<float> bytes =
                ArmResizedInt8(param, dims, std::vector<int8_t>(values.begin(), values.end()), 0.5f, 0.5f);
            ASSERT_EQ(wide.size(), bytes.size());
            for (size_t i = 0; i < wide.size(); ++i) {
                EXPECT_NEAR(bytes[i], wide[i], 1.0f) << "c" << channels << " align " << align << " at " << i;
            }
        }
    }
}

TEST(ArmUpsampleTest, FloatEqualsOpenCvResize) {
    const int ih = 5, iw = 7;
    const std::vector<float> values = nimbo_test::RandomFloats(3 * ih * iw, 21, -10.0f, 10.0f);
    // The targets cover enlarging in both directions, shrinking in both, and a mix: 15 by 2 widens
    // the 7 columns while reducing the 5 rows. cv::Size takes the width first, unlike the cv::Mat
    // constructor below, which takes rows first.
    for (const cv::Size size : {cv::Size(13, 11), cv::Size(4, 3), cv::Size(15, 2)}) {
        for (int mode : {2, 3}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " to " << size.width << "x" << size.height);
            const std::vector<float> out = ArmResized(ResizeTo(mode, size.width, size.height), {1, 3, ih, iw}, values);
            for (int c = 0; c < 3; ++c) {
                // The matrix wraps one channel of the values without copying them, so they must
                // outlive it. The cast is needed because the constructor takes a non-const
                // pointer; the resize reads from this matrix and writes to the other.
                cv::Mat plane(ih, iw, CV_32F, const_cast<float*>(values.data()) + c * ih * iw);
                cv::Mat want;
                cv::resize(plane, want, size, 0, 0, mode == 2 ? cv::INTER_LINEAR : cv::INTER_CUBIC);
                for (int y = 0; y < size.height; ++y) {
                    for (int x = 0; x < size.width; ++x) {
                        // The output is in NCHW order, so channel c starts at row c * height of
                        // one tall image. For a 4 by 3 target, channel 1, row 2, column 3 is (3 +
                        // 2) * 4 + 3 = 23.
                        EXPECT_NEAR(out[(c * size.height + y) * size.width + x], want.at<float>(y, x), 1e-4f)
                            << c << " " << y << " " << x;
                    }
                }
            }
        }
    }
}

TEST(ArmUpsampleTest, RefusedCalls) {
    nimbo_test::BlobFactory blobs;
    auto arm_blob = [&](const DimsVector& dims, DataType type) {
        Blob* blob = blobs.Make(dims, type);
        blob->GetBlobDesc().device_type = DEVICE_ARM;
        // Device and format are set before allocation because the byte count is taken from the
        // descriptor, and a packed blob needs room for whole blocks of four channels.
        blob->GetBlobDesc().data_format = nimbo_test::ArmDefaultFormat(type, dims.size());
        blobs.Allocate(blob, nimbo_test::ArmBlobBytes(blob));
        return blob;
    };
    Blob* in = arm_blob({1, 1, 2, 2}, DATA_TYPE_FLOAT);
    Blob* out = arm_blob({1, 1, 4, 4}, DATA_TYPE_FLOAT);
    Blob* in16 = arm_blob({1, 1, 2, 2}, DATA_TYPE_BFP16);
    Blob* out16 = arm_blob({1, 1, 4, 4}, DATA_TYPE_BFP16);
    // Two scales for five channels fit neither one shared scale nor one per channel. The output's
    // single scale is valid, so the input alone causes the refusal.
    Blob* int8_in = blobs.MakeInt8({1, 5, 2, 2}, {}, {1, 1});
    Blob* int8_out = blobs.MakeInt8({1, 5, 4, 4}, {}, {1});
    const struct {
        int mode;
        Blob* input;
        Blob* output;
        int code;
        const char* message;
    } cases[] = {
        {4, in, out, KRNERR_MODEL_ERR, "Error: Upsample dont support resize mode"},
        {1, in16, out16, KRNERR_LAYER_ERR, "Error: Not supported data type for upsample nearest"},
        {2, in16, out16, KRNERR_LAYER_ERR, "Error: Not supported data type for upsample bilinear"},
        {3, in16, out16, KRNERR_LAYER_ERR, "Error: Not supported data type for upsample cubic"},
        {1, in, arm_blob({1, 2, 4, 4}, DATA_TYPE_FLOAT), KRNERR_PARAM_ERR,
         "Error: upsample input and output dims differ"},
        {1, int8_in, int8_out, KRNERR_PARAM_ERR, "int8 blob scale count does not match channels"},
    };
    // The 4 by 4 target agrees with the extents of the outputs, so each case is refused for the
    // one thing it gets wrong. The output with two channels, for instance, has the right height
    // and width.
    for (const auto& c : cases) {
        const Status status =
            nimbo_test::RunAcc(LAYER_UPSAMPLE, ResizeTo(c.mode, 4, 4).get(), nullptr, {c.input}, {c.output}, DEVICE_ARM);
        EXPECT_EQ(static_cast<int>(status), c.code) << c.message;
        EXPECT_EQ(status.message(), c.message);
    }
}

TEST(ArmUpsampleTest, MatchesTheCpuDevice) {
    const struct {
        int mode, align, ow, oh;
        DimsVector dims;
    } cases[] = {
        {1, 0, 8, 6, {1, 3, 3, 4}},  {1, 0, 5, 7, {2, 5, 4, 3}},  {2, 0, 9, 7, {1, 5, 3, 4}},
        {2, 1, 9, 7, {1, 3, 3, 4}},  {2, 0, 3, 2, {1, 8, 5, 6}},  {3, 0, 11, 9, {1, 6, 4, 5}},
        {3, 1, 7, 8, {2, 3, 3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " align " << c.align << " c" << c.dims[1]);
        const size_t count = c.dims[0] * c.dims[1] * c.dims[2] * c.dims[3];
        const std::vector<float> values = nimbo_test::RandomFloats(count, 23, -5.0f, 5.0f);
        // The callback builds the layer's blobs from values drawn beforehand, so both devices are
        // given identical input.
        nimbo_test::ExpectArmMatchesNaive(LAYER_UPSAMPLE, ResizeTo(c.mode, c.ow, c.oh, c.align), [&](LayerHarness& h) {
            h.AddInput(c.dims, DATA_TYPE_FLOAT, values);
            h.AddOutput();
        });
    }
}

// Int8 bicubic goes by way of float on both devices: dequantised by each
// channel's input scale, interpolated, divided by the output scale. At the
// input's own size too, where the scales differ (it failed when run).
TEST(ArmUpsampleTest, Int8BicubicMatchesTheCpuDevice) {
    // The second case has one scale per channel: a byte of 10 in channel 1 is 10 * 0.2 = 2.0, and
    // divided by 0.1 it becomes 20. The third keeps the size of 5 by 4 but halves the scale, so a
    // plain copy would give half the expected bytes.
    const struct {
        int align, ow, oh;
        DimsVector dims;
        std::vector<float> in_scales, out_scales;
    } cases[] = {
        {0, 11, 9, {1, 6, 4, 5}, {0.05f}, {0.04f}},
        {1, 7, 8, {2, 3, 3, 3}, {0.1f, 0.2f, 0.05f}, {0.1f}},
        {0, 5, 4, {1, 5, 4, 5}, {0.02f}, {0.01f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "to " << c.ow << "x" << c.oh << " c" << c.dims[1]);
        const size_t count = c.dims[0] * c.dims[1] * c.dims[2] * c.dims[3];
        std::vector<int8_t> values;
        // The cast drops the fraction, and the range of 127 either way keeps it within int8, where
        // a larger float would have no defined result.
        for (float v : nimbo_test::RandomFloats(count, 29, -127.0f, 127.0f)) values.push_back(static_cast<int8_t>(v));
        nimbo_test::ExpectArmMatchesNaive(LAYER_UPSAMPLE, ResizeTo(3, c.ow, c.oh, c.align), [&](LayerHarness& h) {
            h.AddInt8Input(c.dims, values, c.in_scales);
            h.AddOutput(h.blobs.MakeInt8({}, {}, c.out_scales, {0}, "resized"));
        });
    }
}

}  // namespace
}  // namespace krni
