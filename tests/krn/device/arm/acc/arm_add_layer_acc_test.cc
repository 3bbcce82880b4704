/*
 * Checks the quantized Add: each operand is multiplied by its scale, summed, divided by the output
 * scale, rounded and clamped to int8. One helper builds the layer from a small setup record, and
 * the tests then run Init and Forward on it. The refusal test also fixes which of these two calls
 * turns down each unsupported setup.
 */
#include "krn/device/arm/acc/arm_add_layer_acc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "support/arm_layer_harness.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;

// Dims and values are indexed by input and must have the same length. A scale list holds either
// one value for all channels or one per channel.
struct Int8AddSetup {
    std::vector<DimsVector> dims;
    std::vector<std::vector<int8_t>> values;
    std::vector<float> scale0, scale1, scale_out;
};

// An int8 Add harness; every input takes its own dims and values.
std::unique_ptr<ArmLayerHarness> MakeInt8AddHarness(const Int8AddSetup& s) {
    auto h = std::make_unique<ArmLayerHarness>(LAYER_ADD, std::make_shared<MultidirBroadcastLayerParam>());
    for (size_t i = 0; i < s.dims.size(); ++i) {
        // Only the second input uses scale1. The first one, and a third if there is one, use
        // scale0.
        h->AddInt8Input(s.dims[i], s.values[i], i == 1 ? s.scale1 : s.scale0);
    }
    BlobInt8* out = h->blobs.MakeInt8({}, {}, s.scale_out, {0}, "out8");
    out->GetBlobDesc().data_format = DATA_FORMAT_NHWC4;
    h->AddOutput(out);
    return h;
}

TEST(ArmAddInt8Test, RoundsHalfAwayAndSaturatesOverEveryImage) {
    // Two images of 5 channels: the sums (a * 0.5 + b * 1) / 1 per channel.
    Int8AddSetup s;
    s.dims = {{2, 5, 1, 1}, {2, 5, 1, 1}};
    // The second image starts at the sixth value. There 1 and 1 give 1.5, rounded to 2, and 5 and
    // 1 give 3.5, rounded to 4. A kernel that stopped after the first image would miss these.
    s.values = {{5, -5, 127, -128, 0, 1, 2, 3, 4, 5}, {0, 0, 127, -128, 0, 1, 1, 1, 1, 1}};
    s.scale0 = {0.5f};
    s.scale1 = {1.0f};
    s.scale_out = {1.0f};
    auto h = MakeInt8AddHarness(s);
    ASSERT_EQ(h->Init(), KRN_OK);
    ASSERT_EQ(h->Forward(), KRN_OK);
    // 2.5 -> 3, -2.5 -> -3, 190.5 -> 127, -192 -> -128; the second image too.
    EXPECT_EQ(h->OutputValues(), std::vector<float>({3, -3, 127, -128, 0, 2, 2, 3, 3, 4}));

    // Per-channel scales, and a sum beyond both ends.
    Int8AddSetup p;
    p.dims = {{1, 3, 1, 2}, {1, 3, 1, 2}};
    // By channel: 100 + 100 is 200 and clamps to 127; -150 - 150 is -300 and clamps to -128; (5 +
    // 5) / 0.25 is 40. The three results differ, so scales taken from the wrong channel would
    // show.
    p.values = {{100, 100, -100, -100, 10, 10}, {100, 100, -100, -100, 10, 10}};
    p.scale0 = {1.0f, 1.5f, 0.5f};
    p.scale1 = {1.0f, 1.5f, 0.5f};
    p.scale_out = {1.0f, 1.0f, 0.25f};
    auto per_channel = MakeInt8AddHarness(p);
    ASSERT_EQ(per_channel->Init(), KRN_OK);
    ASSERT_EQ(per_channel->Forward(), KRN_OK);
    EXPECT_EQ(per_channel->OutputValues(), std::vector<float>({127, 127, -128, -128, 40, 40}));
}

TEST(ArmAddInt8Test, RefusesWhatTheKernelCannotRead) {
    struct Case {
        const char* name;
        Int8AddSetup setup;
        // At most one of the two codes is compared in a run: forward_code if Init succeeds,
        // init_code if it does not.
        int init_code;
        int forward_code;
        std::string message;
    };
    const std::vector<int8_t> four = {1, 2, 3, 4};
    const std::vector<Case> cases = {
        {"broadcast operand", {{{1, 4, 1, 1}, {1, 1, 1, 1}}, {four, {1}}, {1}, {1}, {1}}, KRNERR_NOT_IMPLEMENTED,
         KRN_OK, "int8 add does not support broadcast"},
        {"one input", {{{1, 4, 1, 1}}, {four}, {1}, {1}, {1}}, KRNERR_NOT_IMPLEMENTED, KRN_OK,
         "int8 add needs two input blobs"},
        {"short scale list", {{{1, 4, 1, 1}, {1, 4, 1, 1}}, {four, four}, {1, 1, 1, 1}, {1, 1}, {1, 1, 1, 1}},
         KRNERR_PARAM_ERR, KRN_OK, "int8 blob scale count does not match channels"},
        {"three inputs", {{{1, 4, 1, 1}, {1, 4, 1, 1}, {1, 4, 1, 1}}, {four, four, four}, {1}, {1}, {1}}, KRN_OK,
         KRNERR_NOT_IMPLEMENTED, "INPUT > 2 NOT IMPLEMENT FOR INT8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = MakeInt8AddHarness(c.setup);
        testing::internal::CaptureStderr();
        Status status = h->Init();
        // The same variable carries on to Forward, so the message check at the end reads the
        // status of whichever call refused. Of these cases, the one with three inputs passes Init
        // and is refused by Forward.
        if (status == KRN_OK) {
            status = h->Forward();
            EXPECT_EQ(status, c.forward_code);
        } else {
            EXPECT_EQ(status, c.init_code);
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status.message(), c.message);
    }
}

}  // namespace
}  // namespace krni
