/*
 * Tests the ARM softmax over channels, rows and slices, for float and bfloat16. SoftmaxOf runs one
 * blob through Init and Forward and returns the NCHW values, while tests that need raw lanes or
 * another layout build the harness themselves. Exact cases check overflow, padding and truncation,
 * and random values are compared between kernels, with the CPU device and between the two types.
 * Axes and types that are not supported must be refused with the right message.
 */
#include "krn/device/arm/acc/arm_softmax_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/softmax_layer_param.h"
#include "krn/utils/bfp16.h"
#include "krn/utils/blob_data_utils.h"
#include "support/arm_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::LayerHarness;

std::shared_ptr<SoftmaxLayerParam> SoftmaxAxis(int axis) {
    auto p = std::make_shared<SoftmaxLayerParam>();
    p->axis = axis;
    return p;
}

// Input and output share one element type. Failures are reported with EXPECT, as ASSERT cannot be
// used in a function that returns a value.
std::vector<float> SoftmaxOf(const DimsVector& dims, int axis, const std::vector<float>& values,
                             DataType type = DATA_TYPE_FLOAT) {
    ArmLayerHarness h(LAYER_SOFTMAX, SoftmaxAxis(axis));
    h.AddInput(dims, type, values);
    h.AddOutput("", type);
    EXPECT_EQ(h.Init(), KRN_OK);
    EXPECT_EQ(h.Forward(), KRN_OK);
    return h.OutputValues();
}

TEST(ArmSoftmaxTest, ChannelsOfAPackedBlob) {
    // Large differences do not overflow: the maximum is subtracted first.
    ArmLayerHarness h(LAYER_SOFTMAX, SoftmaxAxis(1));
    // Position 0 has channels 1000, 0, 0, and e^1000 would overflow a float. After subtracting the
    // maximum the terms are e^0 and twice e^-1000, giving 1, 0, 0. Position 1 has three equal
    // values, so each gives 1/3.
    Blob* in = h.AddInput({1, 3, 1, 2}, DATA_TYPE_FLOAT, {1000, 1, 0, 1, 0, 1});
    BlobData<float>(in)[3] = 500.0f;  // a pad lane takes no part
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    const std::vector<float> out = h.OutputValues();
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[2], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 1.0f / 3);
    // Lane 3 of each position is padding for three channels: index 3 for position 0 and 7 for
    // position 1. Both must be written as 0.
    EXPECT_EQ(BlobData<float>(h.output(0))[3], 0.0f);
    EXPECT_EQ(BlobData<float>(h.output(0))[7], 0.0f);
}

TEST(ArmSoftmaxTest, RowAndSliceKernelsAgree) {
    // Axis -1 with W >= 4 takes the row kernel; the same values along H (W = 1) the slice kernel.
    const std::vector<float> values = nimbo_test::RandomFloats(10, 3, -5.0f, 5.0f);
    const std::vector<float> rows = SoftmaxOf({1, 2, 1, 5}, -1, values);
    // Both shapes normalise the same two runs of five consecutive values, so the results can be
    // compared index by index.
    const std::vector<float> slices = SoftmaxOf({1, 2, 5, 1}, 2, values);
    ASSERT_EQ(rows.size(), slices.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_NEAR(rows[i], slices[i], 1e-7f) << i;
    // Equal values give 1 / L.
    for (float v : SoftmaxOf({1, 1, 1, 6}, 3, std::vector<float>(6, 2.5f))) EXPECT_FLOAT_EQ(v, 1.0f / 6);
}

TEST(ArmSoftmaxTest, Bfloat16TruncatesTheThird) {
    const std::vector<float> out = SoftmaxOf({1, 3, 1, 1}, 1, {1, 1, 1}, DATA_TYPE_BFP16);
    // Between 0.25 and 0.5 bfloat16 steps by 2^-9, so 1/3 is cut to 170 / 512 = 0.33203125.
    const float third = static_cast<float>(bfp16_struct(1.0f / 3));
    EXPECT_EQ(out, std::vector<float>(3, third));
    EXPECT_LT(third, 1.0f / 3);
}

TEST(ArmSoftmaxTest, RefusedAxesAndTypes) {
    nimbo_test::BlobFactory blobs;
    auto arm_blob = [&](DataType type) {
        Blob* blob = blobs.Make({1, 2, 2, 2}, type);
        blob->GetBlobDesc().device_type = DEVICE_ARM;
        // The device and layout must be set before Allocate, since the byte count is worked out
        // from the descriptor.
        blob->GetBlobDesc().data_format = type == DATA_TYPE_HALF ? DATA_FORMAT_NC8HW8 : DATA_FORMAT_NC4HW4;
        blobs.Allocate(blob, nimbo_test::ArmBlobBytes(blob));
        return blob;
    };
    Blob* in = arm_blob(DATA_TYPE_FLOAT);
    Blob* out = arm_blob(DATA_TYPE_FLOAT);
    Blob* half = arm_blob(DATA_TYPE_HALF);
    // The blobs have four axes. -4 wraps to 0 and gets the message for axis 0, while 4, 5 and -5
    // lie outside -4 to 3 and are invalid.
    const struct {
        int axis;
        Blob* blob;
        int code;
        const char* message;
    } cases[] = {
        {0, in, KRNERR_LAYER_ERR, "ARM Softmax not support axis = 0"},
        {-4, in, KRNERR_LAYER_ERR, "ARM Softmax not support axis = 0"},
        {4, in, KRNERR_PARAM_ERR, "softmax axis is invalid"},
        {5, in, KRNERR_PARAM_ERR, "softmax axis is invalid"},
        {-5, in, KRNERR_PARAM_ERR, "softmax axis is invalid"},
        {1, half, KRNERR_LAYER_ERR, "ARM Softmax: half is not supported"},
    };
    for (const auto& c : cases) {
        // The temporary param lives until the end of this statement, so the raw pointer stays
        // valid for the whole run.
        const Status status = nimbo_test::RunAcc(LAYER_SOFTMAX, SoftmaxAxis(c.axis).get(), nullptr, {c.blob},
                                                 {c.blob == half ? half : out}, DEVICE_ARM);
        EXPECT_EQ(static_cast<int>(status), c.code) << c.axis;
        EXPECT_EQ(status.message(), c.message) << c.axis;
    }
}

// Float against the CPU device; bfloat16 (which the CPU device lacks) against
// the float result of the same values.
TEST(ArmSoftmaxTest, MatchesTheCpuDevice) {
    const struct {
        DimsVector dims;
        int axis;
    } cases[] = {{{1, 5, 3, 4}, 1}, {{2, 3, 4, 5}, -1}, {{1, 13, 3, 2}, 2}, {{2, 4, 1, 1}, 1}, {{1, 7, 2, 9}, 3}};
    for (const auto& c : cases) {
        const size_t count = c.dims[0] * c.dims[1] * c.dims[2] * c.dims[3];
        std::vector<float> values = nimbo_test::RandomFloats(count, 5, -6.0f, 6.0f);
        for (DataFormat format : {DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW}) {
            SCOPED_TRACE(testing::Message() << "axis " << c.axis << " c" << c.dims[1] << " format " << format);
            nimbo_test::ExpectArmMatchesNaive(LAYER_SOFTMAX, SoftmaxAxis(c.axis), [&](LayerHarness& h) {
                // Null for the CPU harness, which is given the same values in its default layout.
                // On ARM the input and output must both have the layout under test.
                auto* arm = dynamic_cast<ArmLayerHarness*>(&h);
                if (arm) {
                    arm->AddInput(c.dims, DATA_TYPE_FLOAT, values, "", format);
                } else {
                    h.AddInput(c.dims, DATA_TYPE_FLOAT, values);
                }
                Blob* out = h.AddOutput();
                if (arm) out->GetBlobDesc().data_format = format;
            });
        }
        // Truncated first, so both runs start from the same numbers and the remaining difference
        // comes from the bfloat16 computation.
        for (float& v : values) v = static_cast<float>(bfp16_struct(v));
        const std::vector<float> wide = SoftmaxOf(c.dims, c.axis, values);
        const std::vector<float> narrow = SoftmaxOf(c.dims, c.axis, values, DATA_TYPE_BFP16);
        ASSERT_EQ(wide.size(), narrow.size());
        // The tolerance is wide because bfloat16 is coarse: just below 1 its values are 2^-8,
        // about 0.004, apart.
        for (size_t i = 0; i < wide.size(); ++i) EXPECT_NEAR(wide[i], narrow[i], 1e-2f) << i;
    }
}

}  // namespace
}  // namespace krni
