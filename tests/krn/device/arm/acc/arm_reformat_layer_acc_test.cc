/*
 * Drives the ARM reformat layer through a harness: a test fills a ReformatLayerParam, adds an
 * input and an output in the layouts it wants, then runs Init and, where a kernel exists, Forward.
 * Init chooses the kernel from the param and writes the chosen kind back to param->reformat_type,
 * so tests that check the kind keep their own pointer to the param. Results are compared in NCHW
 * order without padding, and tests that care about pad lanes read the raw blob instead. Refusals
 * are expected from Init, before any data moves.
 */
#include "krn/device/arm/acc/arm_reformat_layer_acc.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/reformat_layer_param.h"
#include "krn/utils/bfp16.h"
#include "krn/utils/blob_data_utils.h"
#include "support/arm_layer_harness.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;

// Leaves reformat_type alone, because Init fills it in. The harness and the test share the same
// object, which is how the test sees the kind that was chosen.
std::shared_ptr<ReformatLayerParam> Param(DataType src_type, DataType dst_type, DataFormat src_fmt,
                                          DataFormat dst_fmt) {
    auto param = std::make_shared<ReformatLayerParam>();
    param->src_type = src_type;
    param->dst_type = dst_type;
    param->src_fmt = src_fmt;
    param->dst_fmt = dst_fmt;
    return param;
}

// An output in the given format (the network sets it from the param).
Blob* Output(ArmLayerHarness& h, DataFormat format, DataType type = DATA_TYPE_FLOAT) {
    Blob* blob = h.AddOutput("", type);
    // Has to be set before Init, which refuses a blob whose layout does not fit the chosen kind.
    blob->GetBlobDesc().data_format = format;
    return blob;
}

// The scales belong to the output blob, not to the param. The quantising kernel divides each float
// by the scale of its channel.
Blob* Int8Output(ArmLayerHarness& h, const std::vector<float>& scales) {
    Blob* blob = h.blobs.MakeInt8({}, {}, scales, {0}, "out8");
    blob->GetBlobDesc().data_format = DATA_FORMAT_NHWC4;
    h.AddOutput(blob);
    return blob;
}

TEST(ArmReformatTest, QuantisesPerChannelRoundingHalfAway) {
    auto param = Param(DATA_TYPE_FLOAT, DATA_TYPE_INT8, DATA_FORMAT_NC4HW4, DATA_FORMAT_NHWC4);
    ArmLayerHarness h(LAYER_REFORMAT, param);
    // Two values per channel in NCHW order: channel 0 holds 1.3 and -1.25 with scale 0.5, so 1.3 /
    // 0.5 = 2.6. Channel 1 has scale 1 and reaches both saturation limits, and channel 2 has scale
    // 2, so -0.25 / 2 = -0.125.
    h.AddInput({1, 3, 1, 2}, DATA_TYPE_FLOAT, {1.3f, -1.25f, 200, -300, -0.25f, 0.75f});
    Int8Output(h, {0.5f, 1, 2});
    ASSERT_EQ(h.Init(), KRN_OK);
    EXPECT_EQ(param->reformat_type, ARM_REFORMAT_QUANTIZE);
    ASSERT_EQ(h.Forward(), KRN_OK);
    // 2.6 -> 3, -2.5 -> -3, 200 -> 127, -300 -> -128, -0.125 -> 0, 0.375 -> 0.
    EXPECT_EQ(h.OutputValues(), std::vector<float>({3, -3, 127, -128, 0, 0}));

    // A scale of 0 quantises to 0 instead of saturating.
    ArmLayerHarness zero(LAYER_REFORMAT, Param(DATA_TYPE_FLOAT, DATA_TYPE_INT8, DATA_FORMAT_NC4HW4,
                                               DATA_FORMAT_NHWC4));
    zero.AddInput({1, 2, 1, 1}, DATA_TYPE_FLOAT, {5, -5});
    // Only channel 0 has the zero scale. Channel 1 must still give -5 / 1 = -5.
    Int8Output(zero, {0, 1});
    ASSERT_EQ(zero.Init(), KRN_OK);
    ASSERT_EQ(zero.Forward(), KRN_OK);
    EXPECT_EQ(zero.OutputValues(), std::vector<float>({0, -5}));
}

TEST(ArmReformatTest, DequantisesWithOneScaleForEveryChannel) {
    auto param = Param(DATA_TYPE_INT8, DATA_TYPE_FLOAT, DATA_FORMAT_NHWC4, DATA_FORMAT_NC4HW4);
    ArmLayerHarness h(LAYER_REFORMAT, param);
    // Five channels fill one block of four and start a second, and the single scale has to reach
    // channel 4 as well. The values include both ends of the int8 range: -128 * 0.1 = -12.8 and
    // 127 * 0.1 = 12.7.
    h.AddInt8Input({1, 5, 1, 1}, {-128, 127, 0, 1, -1}, {0.1f});
    Output(h, DATA_FORMAT_NC4HW4);
    ASSERT_EQ(h.Init(), KRN_OK);
    EXPECT_EQ(param->reformat_type, ARM_REFORMAT_DEQUANTIZE);
    ASSERT_EQ(h.Forward(), KRN_OK);
    const std::vector<float> out = h.OutputValues();
    const std::vector<float> expected = {-128 * 0.1f, 127 * 0.1f, 0, 0.1f, -0.1f};
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_FLOAT_EQ(out[i], expected[i]);
    }
}

TEST(ArmReformatTest, ScaleListsMustCoverTheChannels) {
    ArmLayerHarness h(LAYER_REFORMAT, Param(DATA_TYPE_INT8, DATA_TYPE_FLOAT, DATA_FORMAT_NHWC4, DATA_FORMAT_NC4HW4));
    // Two scales for three channels is neither one shared scale nor one per channel, so Init must
    // refuse.
    h.AddInt8Input({1, 3, 1, 1}, {1, 2, 3}, {0.5f, 0.25f});
    Output(h, DATA_FORMAT_NC4HW4);
    testing::internal::CaptureStderr();
    Status status = h.Init();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "int8 blob scale count does not match channels");
}

// Init chooses the kind by the param's types and formats, and refuses a pair
// it has no kernel for: the half kinds, bfloat16 outside NC4HW4 or with int8.
TEST(ArmReformatTest, KindsByTypesAndFormats) {
    // message is compared only when init_code is not KRN_OK. kind is the value expected in
    // reformat_type after Init, where -1 means that Init left the field as the loop set it.
    struct Case {
        DataType src_type, dst_type;
        DataFormat src_fmt, dst_fmt;
        int init_code;
        const char* message;
        int kind;
    };
    // The refusals come in two sorts. The half rows are given a kind (4, 5, 8 or 9) before they
    // are refused, while the last five rows find no kind at all and keep -1. The message tells
    // which check turned the pair down.
    const Case cases[] = {
        {DATA_TYPE_FLOAT, DATA_TYPE_BFP16, DATA_FORMAT_NC4HW4, DATA_FORMAT_NC4HW4, KRN_OK, "", 12},
        {DATA_TYPE_BFP16, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4, DATA_FORMAT_NC4HW4, KRN_OK, "", 13},
        {DATA_TYPE_FLOAT, DATA_TYPE_HALF, DATA_FORMAT_NC4HW4, DATA_FORMAT_NC4HW4, 0x4000,
         "ArmReformatLayerAcc unsupport reformat type", 4},
        {DATA_TYPE_HALF, DATA_TYPE_FLOAT, DATA_FORMAT_NCHW, DATA_FORMAT_NCHW, 0x4000,
         "ArmReformatLayerAcc unsupport reformat type", 5},
        {DATA_TYPE_HALF, DATA_TYPE_HALF, DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW, 0x4000,
         "ArmReformatLayerAcc unsupport reformat type", 8},
        {DATA_TYPE_HALF, DATA_TYPE_HALF, DATA_FORMAT_NCHW, DATA_FORMAT_NC4HW4, 0x4000,
         "ArmReformatLayerAcc unsupport reformat type", 9},
        {DATA_TYPE_FLOAT, DATA_TYPE_FLOAT, DATA_FORMAT_NCHW, DATA_FORMAT_NCHW, 0x4000, "unsupport precision mode", -1},
        {DATA_TYPE_BFP16, DATA_TYPE_FLOAT, DATA_FORMAT_NCHW, DATA_FORMAT_NCHW, 0x4000, "unsupport precision mode", -1},
        {DATA_TYPE_BFP16, DATA_TYPE_INT8, DATA_FORMAT_NC4HW4, DATA_FORMAT_NC4HW4, 0x4000, "unsupport precision mode",
         -1},
        {DATA_TYPE_INT8, DATA_TYPE_INT8, DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW, 0x4000,
         "ArmReformatLayerAcc::Init unsupport reformat type", -1},
        {DATA_TYPE_FLOAT, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4, DATA_FORMAT_NHWC4, 0x4000,
         "ArmReformatLayerAcc::Init unsupport reformat type", -1},
    };
    for (const Case& c : cases) {
        auto param = Param(c.src_type, c.dst_type, c.src_fmt, c.dst_fmt);
        // A marker that no kind uses, so a field Init never wrote can be told from one it set.
        param->reformat_type = -1;
        ArmLayerHarness h(LAYER_REFORMAT, param);
        h.AddInput({1, 2, 1, 1}, c.src_type, {1, 2}, "", c.src_fmt);
        Output(h, c.dst_fmt, c.dst_type);
        testing::internal::CaptureStderr();
        Status status = h.Init();
        // The capture ends before the ASSERT below. gtest allows one stderr capture at a time, so
        // returning early with it open would break the next test that starts one.
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(status, c.init_code) << c.message;
        EXPECT_EQ(param->reformat_type, c.kind);
        if (c.init_code != KRN_OK) {
            EXPECT_EQ(status.message(), c.message);
            // The precision hint is logged just for a bfloat16 source that got no kind. The float
            // NCHW row has the same error message but must not log the hint.
            EXPECT_EQ(log.find("please dont use precision = low") != std::string::npos,
                      c.src_type == DATA_TYPE_BFP16 && c.kind < 0);
        }
    }
}

// Packed data between float and bfloat16 both ways, pad lanes included: the
// narrowing truncates, the widening is exact.
TEST(ArmReformatTest, ConvertsPackedFloatAndBfloat16) {
    // [1, 5, 1, 2]: 3 + 2^-7 needs a bit more than bfloat16 keeps.
    const std::vector<float> values = {1.5f, -2, 3.0078125f, 0.25f, -1e-3f, 7, 100, -0.5f, 65536, 1};
    std::vector<float> truncated;
    for (float v : values) {
        // Narrows to bfloat16 and widens again, so the list holds exactly what a truncating kernel
        // should produce.
        truncated.push_back(bfp16_struct(v));
    }
    auto narrow = Param(DATA_TYPE_FLOAT, DATA_TYPE_BFP16, DATA_FORMAT_NC4HW4, DATA_FORMAT_NC4HW4);
    ArmLayerHarness h(LAYER_REFORMAT, narrow);
    h.AddInput({1, 5, 1, 2}, DATA_TYPE_FLOAT, values);
    Output(h, DATA_FORMAT_NC4HW4, DATA_TYPE_BFP16);
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_EQ(h.OutputValues(), truncated);
    // Between 2 and 4 neighbouring bfloat16 values are 2^-6 apart, so 3.0078125 falls back to 3.0.
    // This shows that the expected list really lost a bit and is not just a copy of the input.
    EXPECT_EQ(truncated[2], 3.0f);

    auto widen = Param(DATA_TYPE_BFP16, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4, DATA_FORMAT_NC4HW4);
    ArmLayerHarness back(LAYER_REFORMAT, widen);
    // These values already fit bfloat16, so filling the blob loses nothing and the widened result
    // must equal them exactly.
    back.AddInput({1, 5, 1, 2}, DATA_TYPE_BFP16, truncated);
    Blob* wide = Output(back, DATA_FORMAT_NC4HW4);
    ASSERT_EQ(back.Init(), KRN_OK);
    ASSERT_EQ(back.Forward(), KRN_OK);
    EXPECT_EQ(back.OutputValues(), truncated);
    // The second block holds channel 4 and three zero pad lanes per position.
    const float* block2 = BlobData<float>(wide) + 8;
    // One block is 2 positions of 4 lanes, 8 floats, so the second block starts at offset 8.
    // Channel 4 holds the last two NCHW values, 65536 and 1.
    EXPECT_EQ(std::vector<float>(block2, block2 + 8), (std::vector<float>{65536, 0, 0, 0, 1, 0, 0, 0}));
}

TEST(ArmReformatTest, PacksAndUnpacksFloatAndInt32) {
    // int32 NCHW -> NC4HW4 [1, 5, 2, 2]: the second block holds channel 4 and zeros.
    auto pack = Param(DATA_TYPE_INT32, DATA_TYPE_INT32, DATA_FORMAT_NCHW, DATA_FORMAT_NC4HW4);
    ArmLayerHarness h(LAYER_REFORMAT, pack);
    std::vector<float> values(20);
    for (int i = 0; i < 20; ++i) {
        // Starts at 1 so that no real value can be mistaken for a zero pad lane.
        values[i] = static_cast<float>(i + 1);
    }
    h.AddInput({1, 5, 2, 2}, DATA_TYPE_INT32, values, "", DATA_FORMAT_NCHW);
    Blob* packed = Output(h, DATA_FORMAT_NC4HW4, DATA_TYPE_INT32);
    ASSERT_EQ(h.Init(), KRN_OK);
    EXPECT_EQ(pack->reformat_type, ARM_REFORMAT_PACK_INT32);
    ASSERT_EQ(h.Forward(), KRN_OK);
    // One block is 4 positions of 4 lanes, 16 values. Channel 4 starts at NCHW index 16, whose
    // value is 17, and continues to 20.
    const int32_t* block2 = BlobData<int32_t>(packed) + 16;
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(block2[p * 4], 17 + p);
        EXPECT_EQ(block2[p * 4 + 1], 0);
        EXPECT_EQ(block2[p * 4 + 3], 0);
    }
    // The harness reads the packed blob back in NCHW order, so a correct pack returns the input
    // list.
    EXPECT_EQ(h.OutputValues(), values);

    // And float back from NC4HW4 to NCHW.
    auto unpack = Param(DATA_TYPE_FLOAT, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW);
    ArmLayerHarness back(LAYER_REFORMAT, unpack);
    // The same 20 values as two images of five channels. Packed, an image takes 2 blocks * 2
    // positions * 4 lanes = 16 floats for 10 values, so the unpacking has to step over the pad
    // lanes of the first image to find the second.
    back.AddInput({2, 5, 1, 2}, DATA_TYPE_FLOAT, values);
    Output(back, DATA_FORMAT_NCHW);
    ASSERT_EQ(back.Init(), KRN_OK);
    EXPECT_EQ(unpack->reformat_type, ARM_REFORMAT_UNPACK_FLOAT);
    ASSERT_EQ(back.Forward(), KRN_OK);
    EXPECT_EQ(back.OutputValues(), values);
}

TEST(ArmReformatTest, BlobsThatDoNotFitTheKindAreRefused) {
    // The param says pack, but the output is sized as NCHW: packing would
    // overrun it. Refused when the layer is made, not at every Forward.
    ArmLayerHarness h(LAYER_REFORMAT, Param(DATA_TYPE_FLOAT, DATA_TYPE_FLOAT, DATA_FORMAT_NCHW, DATA_FORMAT_NC4HW4));
    h.AddInput({1, 3, 2, 2}, DATA_TYPE_FLOAT, {}, "", DATA_FORMAT_NCHW);
    // Three channels of four positions are 12 floats in NCHW but 16 when packed.
    Output(h, DATA_FORMAT_NCHW);
    testing::internal::CaptureStderr();
    Status status = h.Init();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "ArmReformatLayerAcc blob does not match reformat type");

    // A bfloat16 reformat whose input is float.
    ArmLayerHarness typed(LAYER_REFORMAT,
                          Param(DATA_TYPE_BFP16, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4, DATA_FORMAT_NC4HW4));
    // Layouts and output agree with the param, so the element type of the input is the one
    // mismatch. A kernel chosen from the param would read two bytes per value from four-byte
    // floats.
    typed.AddInput({1, 3, 2, 2}, DATA_TYPE_FLOAT, {});
    Output(typed, DATA_FORMAT_NC4HW4);
    testing::internal::CaptureStderr();
    status = typed.Init();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "ArmReformatLayerAcc blob does not match reformat type");
}

}  // namespace
}  // namespace krni
