/*
 * Tests two pad layers that share a param type but read its pad list in different orders. PadOnArm
 * runs small cases with outputs worked out by hand for constant, mirrored and repeated-edge
 * padding, and other cases are compared with the CPU device. The refusal table goes through RunAcc
 * with outputs prefilled with 7, so a write made before the error is noticed. Channel padding gets
 * special attention because it moves data between the 4-lane blocks.
 */
#include "krn/device/arm/acc/arm_pad_layer_acc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/device/arm/acc/arm_padv2_layer_acc.h"
#include "krn/interpreter/layer_param/pad_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/arm_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::BlobFactory;
using nimbo_test::LayerHarness;

// LAYER_PAD reads six amounts as left, right, top, bottom, channels before and channels after.
// LAYER_PADV2 reads the leading amounts of all dims in N, C, H, W order, then the trailing ones.
// Type 0 fills with the value, 1 mirrors and 2 repeats the edge.
std::shared_ptr<PadLayerParam> PadAmounts(const std::vector<int>& pads, int type = 0, float value = 0.0f) {
    auto param = std::make_shared<PadLayerParam>();
    param->pads = pads;
    param->pad_type = type;
    param->value = value;
    return param;
}

// Runs one pad layer on the ARM device and returns its output in NCHW order.
std::vector<float> PadOnArm(LayerType type, const std::shared_ptr<PadLayerParam>& param, const DimsVector& dims,
                            const std::vector<float>& values, DataType data_type = DATA_TYPE_FLOAT) {
    ArmLayerHarness h(type, param);
    // Values go in and come back as floats whatever the data type, so the int32 case can share
    // this helper.
    h.AddInput(dims, data_type, values);
    h.AddOutput("", data_type);
    EXPECT_EQ(h.Init(), KRN_OK);
    EXPECT_EQ(h.Forward(), KRN_OK);
    return h.OutputValues();
}

TEST(ArmPadTest, ConstantReflectAndEdge) {
    // A zero frame around each 2 x 2 plane.
    std::vector<float> framed(4 * 16, 0.0f);
    // Writes 1 to 16 into the middle of four 4 x 4 planes. For c = 1, y = 0, x = 1 the value is 6
    // and it lands at 16 + 4 + 2 = 22.
    for (int c = 0; c < 4; ++c) {
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) framed[c * 16 + (y + 1) * 4 + x + 1] = float(c * 4 + y * 2 + x + 1);
        }
    }
    std::vector<float> ramp = nimbo_test::Ramp(16);
    // Shifts the ramp to start at 1, so no input value can be mistaken for the zero frame.
    for (float& v : ramp) v += 1.0f;
    EXPECT_EQ(PadOnArm(LAYER_PAD, PadAmounts({1, 1, 1, 1, 0, 0}), {1, 4, 2, 2}, ramp), framed);

    // Two channels of 1.5 on each side of four.
    const std::vector<float> out = PadOnArm(LAYER_PAD, PadAmounts({0, 0, 0, 0, 2, 2}, 0, 1.5f), {1, 4, 1, 1},
                                            {1, 2, 3, 4});
    EXPECT_EQ(out, (std::vector<float>{1.5f, 1.5f, 1, 2, 3, 4, 1.5f, 1.5f}));

    // Mirror without the edge: (a, b, c) -> (c, b, a, b, c).
    EXPECT_EQ(PadOnArm(LAYER_PAD, PadAmounts({2, 0, 0, 0, 0, 0}, 1), {1, 1, 1, 3}, {7, 8, 9}),
              (std::vector<float>{9, 8, 7, 8, 9}));

    // The edge repeated, past the axis too: (a, b) -> (a, a, a, b, b) in each
    // row, the first and last rows again above and below.
    EXPECT_EQ(PadOnArm(LAYER_PAD, PadAmounts({2, 1, 1, 1, 0, 0}, 2), {1, 1, 2, 2}, {1, 2, 3, 4}),
              (std::vector<float>{1, 1, 1, 2, 2, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4, 3, 3, 3, 4, 4}));
    // Here the width amounts are the fourth and eighth entries: one pixel before and two after, so
    // the row of 2 grows to 5.
    EXPECT_EQ(PadOnArm(LAYER_PADV2, PadAmounts({0, 0, 0, 1, 0, 0, 0, 2}, 2), {1, 1, 1, 2}, {7, 8}),
              (std::vector<float>{7, 7, 8, 8, 8}));

    // int32 data pads with integer zeros.
    EXPECT_EQ(PadOnArm(LAYER_PAD, PadAmounts({1, 0, 0, 1, 0, 0}), {1, 1, 1, 2}, {5, 6}, DATA_TYPE_INT32),
              (std::vector<float>{0, 5, 6, 0, 0, 0}));
}

TEST(ArmPadTest, FilledChannelsLeavePadLanesZero) {
    // One pixel on the left and one channel on each side turn {1, 3, 1, 1} into {1, 5, 1, 2}. The
    // fill is not zero, so a fill that ran over the whole last block would show in its pad lanes.
    ArmLayerHarness h(LAYER_PAD, PadAmounts({1, 0, 0, 0, 1, 1}, 0, 2.5f));
    h.AddInput({1, 3, 1, 1}, DATA_TYPE_FLOAT, {1, 2, 3});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_EQ(h.OutputValues(), (std::vector<float>{2.5f, 2.5f, 2.5f, 1, 2.5f, 2, 2.5f, 3, 2.5f, 2.5f}));
    // Five channels in two blocks of two pixels: lanes 1-3 of the second block stay 0.
    const float* raw = BlobData<float>(h.output(0));
    // The second block starts at float 8, after 2 pixels of 4 lanes, and its lane 0 is the real
    // fifth channel.
    for (int p = 0; p < 2; ++p) {
        for (int lane = 1; lane < 4; ++lane) EXPECT_EQ(raw[8 + p * 4 + lane], 0.0f) << p << " " << lane;
    }
}

TEST(ArmPadTest, PadV2PadsEveryDimInOrder) {
    // Height grows by 1 before and 3 after, to 5, and width by 2 before and 4 after, to 7. The
    // single 6 therefore sits at row 1, column 2, which is index 9.
    const std::vector<float> out =
        PadOnArm(LAYER_PADV2, PadAmounts({0, 0, 1, 2, 0, 0, 3, 4}, 0, -1.0f), {1, 1, 1, 1}, {6});
    ASSERT_EQ(out.size(), 5u * 7u);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(out[y * 7 + x], (y == 1 && x == 2) ? 6.0f : -1.0f) << y << " " << x;
        }
    }
}

// Refusals, each before any write: the output keeps its 7s.
TEST(ArmPadTest, Refusals) {
    BlobFactory blobs;
    // The 64 sevens are enough for the largest blob in the table, which has 36 values.
    const auto blob = [&](const DimsVector& dims, DataType type = DATA_TYPE_FLOAT) {
        return nimbo_test::MakeArmBlob(blobs, dims, DATA_FORMAT_NC4HW4, type, std::vector<float>(64, 7.0f));
    };
    // Output dims mostly follow from the pads, so that the named fault is the one found. The -1
    // case offers a matching width of 2, so the negative amount itself is refused. A mirror of 3
    // on a width of 3 fails because, without the edge pixel, 2 are left to copy. Mirroring or
    // repeating the edge across channels and padding the batch are refused too.
    const struct {
        LayerType type;
        std::vector<int> pads;
        int pad_type;
        DimsVector in_dims, out_dims;
        DataType data_type;
        int code;
        std::string message;
    } cases[] = {
        {LAYER_PAD, {0, 0, 0, 0, 0, 0}, 0, {1, 2, 3}, {1, 2, 3}, DATA_TYPE_FLOAT, KRNERR_MODEL_ERR,
         "Error: ArmPadLayerAcc only support 4 dims input"},
        {LAYER_PAD, {0, 0, 0, 0}, 0, {1, 2, 3, 3}, {1, 2, 3, 3}, DATA_TYPE_FLOAT, KRNERR_MODEL_ERR,
         "Error: ArmPadV2LayerAcc layer acc does not support"},
        {LAYER_PAD, {0, 0, 0, 0, 0, 0}, 3, {1, 2, 3, 3}, {1, 2, 3, 3}, DATA_TYPE_FLOAT, KRNERR_PARAM_ERR,
         "Error: ArmPadV2LayerAcc does not support pad type"},
        {LAYER_PAD, {0, 0, 0, 0, 0, 0}, 0, {1, 2, 3, 3}, {1, 2, 3, 3}, DATA_TYPE_INT8, KRNERR_MODEL_ERR,
         "Error: ArmPadLayerAcc does not support datatype"},
        {LAYER_PAD, {-1, 0, 0, 0, 0, 0}, 0, {1, 2, 3, 3}, {1, 2, 3, 2}, DATA_TYPE_FLOAT, KRNERR_PARAM_UNSUPPORTED,
         "Arm PadV2 pads are invalid"},
        // An output that is not the input grown by the pads.
        {LAYER_PAD, {1, 1, 0, 0, 0, 0}, 0, {1, 2, 3, 3}, {1, 2, 3, 4}, DATA_TYPE_FLOAT, KRNERR_PARAM_UNSUPPORTED,
         "Arm PadV2 pads are invalid"},
        {LAYER_PAD, {0, 0, 0, 0, 1, 0}, 1, {1, 2, 3, 3}, {1, 3, 3, 3}, DATA_TYPE_FLOAT, KRNERR_PARAM_UNSUPPORTED,
         "Arm PadV2 pads are invalid"},
        {LAYER_PAD, {3, 0, 0, 0, 0, 0}, 1, {1, 2, 3, 3}, {1, 2, 3, 6}, DATA_TYPE_FLOAT, KRNERR_PARAM_UNSUPPORTED,
         "Arm PadV2 pads are invalid"},
        {LAYER_PADV2, {0, 0, 1, 0, 0, 1}, 0, {1, 2, 3}, {1, 2, 5}, DATA_TYPE_FLOAT, KRNERR_PARAM_UNSUPPORTED,
         "Arm PadV2 only support 4 dims"},
        {LAYER_PADV2, {0, 0, 1, 0, 0, 1, 0}, 0, {1, 2, 3, 3}, {1, 2, 4, 4}, DATA_TYPE_FLOAT, KRNERR_MODEL_ERR,
         "Error: ArmPadV2LayerAcc layer acc does not support"},
        {LAYER_PADV2, {0, 0}, 0, {1, 2, 3, 3, 1, 1}, {1, 2, 3, 3, 1, 1}, DATA_TYPE_FLOAT, KRNERR_MODEL_ERR,
         "Error: ArmPadV2LayerAcc layer acc does not support;"},
        {LAYER_PADV2, {0, 0, 0, 0, 0, 0, 0, 0}, 0, {1, 2, 3, 3}, {1, 2, 3, 3}, DATA_TYPE_INT8, KRNERR_MODEL_ERR,
         "Error: ArmPadV2LayerAcc does not support datatype"},
        {LAYER_PADV2, {0, 0, 0, 0, 0, 0, 0, 0}, 3, {1, 2, 3, 3}, {1, 2, 3, 3}, DATA_TYPE_FLOAT, KRNERR_PARAM_ERR,
         "Error: ArmPadV2LayerAcc layer param does not support pad type"},
        // The edge is repeated, but not across channels.
        {LAYER_PAD, {0, 0, 0, 0, 1, 0}, 2, {1, 2, 3, 3}, {1, 3, 3, 3}, DATA_TYPE_FLOAT, KRNERR_PARAM_UNSUPPORTED,
         "Arm PadV2 pads are invalid"},
        {LAYER_PADV2, {1, 0, 0, 0, 0, 0, 0, 0}, 0, {1, 2, 3, 3}, {2, 2, 3, 3}, DATA_TYPE_FLOAT,
         KRNERR_PARAM_UNSUPPORTED, "Arm PadV2 pads are invalid"},
    };
    for (const auto& c : cases) {
        Blob* in = blob(c.in_dims, c.data_type);
        Blob* out = blob(c.out_dims, c.data_type);
        // Taken before the run and compared after it, so an error returned late, with part of the
        // output already written, fails the test.
        const std::vector<float> before = nimbo_test::ArmBlobValues(out);
        // Copied out of the shared pointer into a local, since RunAcc takes a plain pointer; each
        // case starts from a fresh param.
        PadLayerParam param = *PadAmounts(c.pads, c.pad_type);
        const Status status = nimbo_test::RunAcc(c.type, &param, nullptr, {in}, {out}, DEVICE_ARM);
        EXPECT_EQ(static_cast<int>(status), c.code) << c.message;
        EXPECT_EQ(status.message(), c.message);
        EXPECT_EQ(nimbo_test::ArmBlobValues(out), before) << c.message;
    }
    // A plain LayerParam is not a PadLayerParam, so each layer finds no pad settings and must say
    // so instead of reading fields that are not there. The two layers word the message
    // differently.
    LayerParam bare;
    Blob* in = blob({1, 2, 3, 3});
    Blob* out = blob({1, 2, 3, 3});
    EXPECT_EQ(nimbo_test::RunAcc(LAYER_PAD, &bare, nullptr, {in}, {out}, DEVICE_ARM).message(), "Error: param is nil");
    EXPECT_EQ(nimbo_test::RunAcc(LAYER_PADV2, &bare, nullptr, {in}, {out}, DEVICE_ARM).message(),
              "Error: layer param is nil");
    // The routines read NC4HW4: plain blobs are refused, not misread.
    Blob* plain = nimbo_test::MakeArmBlob(blobs, {1, 2, 3, 3}, DATA_FORMAT_NCHW);
    // Zero amounts and equal dims are valid, which leaves the input's layout as the reason for the
    // refusal.
    PadLayerParam none = *PadAmounts({0, 0, 0, 0, 0, 0});
    EXPECT_EQ(nimbo_test::RunAcc(LAYER_PAD, &none, nullptr, {plain}, {out}, DEVICE_ARM), KRNERR_DEVICE_DATA_FORMAT);
}

TEST(ArmPadTest, MatchesTheCpuDevice) {
    // Five channels leave a partial last block. With 3 channels in front, source channel c moves
    // to c + 3, so channel 1 crosses from the first block into lane 0 of the second and whole
    // blocks cannot simply be copied; 3 + 5 + 2 gives 10 channels. The first LAYER_PADV2 case
    // grows {2, 5, 3, 4} to {2, 8, 7, 6}.
    const struct {
        LayerType type;
        std::vector<int> pads;
        int pad_type;
        DimsVector dims;
    } cases[] = {
        {LAYER_PAD, {1, 2, 0, 3, 0, 0}, 0, {2, 5, 3, 4}},
        {LAYER_PAD, {0, 1, 2, 1, 3, 2}, 0, {1, 5, 3, 3}},
        {LAYER_PAD, {1, 0, 1, 3, 1, 0}, 0, {2, 13, 1, 2}},
        {LAYER_PAD, {2, 1, 1, 2, 0, 0}, 1, {2, 5, 4, 3}},
        {LAYER_PAD, {1, 1, 0, 0, 0, 0}, 1, {1, 3, 2, 5}},
        {LAYER_PADV2, {0, 1, 1, 2, 0, 2, 3, 0}, 0, {2, 5, 3, 4}},
        {LAYER_PADV2, {0, 0, 0, 2, 0, 0, 2, 1}, 1, {1, 7, 3, 4}},
    };
    for (const auto& c : cases) {
        // Names the layer type and the first four amounts in a failure message, which is enough to
        // tell these cases apart.
        SCOPED_TRACE(testing::Message() << c.type << " pads " << c.pads[0] << c.pads[1] << c.pads[2] << c.pads[3]);
        const auto values = nimbo_test::RandomFloats(DimsVectorUtils::Count(c.dims), 44);
        // The 0.75 fill differs from zero, so padded pixels can be told from pad lanes or memory
        // that was merely cleared.
        nimbo_test::ExpectArmMatchesNaive(c.type, PadAmounts(c.pads, c.pad_type, 0.75f), [&](LayerHarness& h) {
            h.AddInput(c.dims, DATA_TYPE_FLOAT, values);
            h.AddOutput();
        });
    }
}

}  // namespace
}  // namespace krni
