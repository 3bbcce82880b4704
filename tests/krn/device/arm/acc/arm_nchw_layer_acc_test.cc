/*
 * Tests the bridge that lets layers written for plain NCHW data run on NC4HW4 blobs: inputs are
 * unpacked into scratch blobs, a routine works on those, and the result is packed into the
 * outputs. BridgeCopyAcc puts a bare copy in the middle, so the conversion, the scratch slots and
 * the pad lanes can be checked exactly. The prior box, detection output and reorg tests then
 * compare real layers with the CPU device on equal inputs. They also pin the refusals, some of
 * which come from Init and others from Forward.
 */
#include "krn/device/arm/acc/arm_nchw_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/detection_output_layer_param.h"
#include "krn/interpreter/layer_param/prior_box_layer_param.h"
#include "krn/interpreter/layer_param/reorg_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/arm_layer_harness.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::ExpectArmMatchesNaive;
using nimbo_test::LayerHarness;

// The bridge with a routine that copies each scratch input to the scratch
// output of the same index, recording where the scratch blobs lived.
class BridgeCopyAcc : public ArmNchwLayerAcc {
public:
    // Filled on each Forward with the input scratch first and the output scratch after it, so two
    // inputs and two outputs give entries 0-1 and 2-3. The pointers are borrowed, not owned.
    std::vector<char*> scratch;

protected:
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override {
        // Allocation has to come first, since unpacking writes into the blobs it provides. On
        // failure its status is returned before any scratch pointer is used.
        RETURN_ON_NEQ(AllocConvertBuffer(inputs, outputs), KRN_OK);
        UnPackInputs<float>(inputs);
        // Without the clear a second Forward would append four more pointers to the old ones.
        scratch.clear();
        for (auto* list : {&nchw_blob_in_, &nchw_blob_out_}) {
            for (const auto& blob : *list) scratch.push_back(BlobData<char>(blob.get()));
        }
        // Each output takes the input of the same index, so there must be at least as many inputs
        // as outputs and their dims must match. The scratch is dense NCHW, so the byte count has
        // no rounding up to 4 channels: 60 floats here, not 96.
        for (size_t i = 0; i < outputs.size(); ++i) {
            std::memcpy(BlobData<char>(nchw_blob_out_[i].get()), BlobData<char>(nchw_blob_in_[i].get()),
                        DimsVectorUtils::Count(inputs[i]->GetBlobDesc().dims) * sizeof(float));
        }
        PackOutputs<float>(outputs);
        return Status();
    }
};

// Overrides nothing, so Forward ends in the base class's own DoForward, which answers with an
// error.
class PlainBridgeAcc : public ArmNchwLayerAcc {};

// The generator is seeded on each call, so the same count and seed give the same values again. The
// tests that build a layer's inputs twice depend on this.
std::vector<float> BridgeRandom(size_t count, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
    std::vector<float> values(count);
    for (float& v : values) v = dist(gen);
    return values;
}

TEST(ArmNchwBridgeTest, ScratchSlotsAndPadLanes) {
    ArmLayerHarness h(LAYER_CAST);
    // Five channels take two blocks of 4 lanes, and the second block has one real lane and three
    // pad lanes. Each block covers 2 x 3 = 6 pixels.
    const DimsVector dims = {2, 5, 2, 3};
    const std::vector<float> a = BridgeRandom(60, 1), b = BridgeRandom(60, 2);
    Blob* in_a = h.AddInput(dims, DATA_TYPE_FLOAT, a);
    Blob* in_b = h.AddInput(dims, DATA_TYPE_FLOAT, b);
    // Poisoned pad lanes of the last block (channel 5..7) must never be read.
    for (Blob* in : {in_a, in_b}) {
        float* raw = BlobData<float>(in);
        for (int n = 0; n < 2; ++n) {
            for (int p = 0; p < 6; ++p) {
                // Lane 0 of this block is channel 4, so the loop starts at 1. For n = 1, p = 2, l
                // = 3 the index is (3 * 6 + 2) * 4 + 3 = 83 of 96. NaN compares unequal even to
                // itself, so one that reached an output would fail the equality checks below.
                for (int l = 1; l < 4; ++l) raw[((n * 2 + 1) * 6 + p) * 4 + l] = NAN;
            }
        }
    }
    std::vector<Blob*> outputs;
    for (int i = 0; i < 2; ++i) {
        Blob* out = nimbo_test::MakeArmBlob(h.blobs, dims, DATA_FORMAT_NC4HW4);
        // Fills all 2 x 8 x 6 floats, pad lanes included, so the zeros found there later must have
        // been written by the packing step.
        std::fill_n(BlobData<float>(out), 2 * 8 * 6, 7.0f);
        outputs.push_back(out);
    }
    // Declared before the layers that use it, so it is destroyed after them.
    std::unique_ptr<Context> context(GetDevice(DEVICE_ARM)->CreateContext(0));
    auto* arm_context = static_cast<ArmContext*>(context.get());
    BridgeCopyAcc acc;
    LayerParam param;
    const std::vector<Blob*> inputs = {in_a, in_b};
    ASSERT_EQ(acc.Init(context.get(), &param, nullptr, inputs, outputs), KRN_OK);
    ASSERT_EQ(acc.Forward(inputs, outputs), KRN_OK);
    ASSERT_EQ(acc.scratch.size(), 4u);
    // Asking again for the same size and slot is expected to return the same memory, which shows
    // that scratch blob i lives in workspace slot i. A shared slot would let one blob overwrite
    // another.
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(acc.scratch[slot], arm_context->GetSharedWorkSpace(60 * sizeof(float), slot)) << slot;
    }
    // Exact equality is right here because the values are only moved between layouts, with no
    // arithmetic on them.
    EXPECT_EQ(nimbo_test::ArmBlobValues(outputs[0]), a);
    EXPECT_EQ(nimbo_test::ArmBlobValues(outputs[1]), b);
    const float* raw = BlobData<float>(outputs[1]);
    for (int n = 0; n < 2; ++n) {
        for (int p = 0; p < 6; ++p) {
            for (int l = 1; l < 4; ++l) EXPECT_EQ(raw[((n * 2 + 1) * 6 + p) * 4 + l], 0.0f);
        }
    }
    // A second forward reuses the scratch blobs and slots.
    ASSERT_EQ(acc.Forward(inputs, outputs), KRN_OK);
    EXPECT_EQ(nimbo_test::ArmBlobValues(outputs[0]), a);

    // Without a context there is no workspace; the bridge itself computes nothing.
    BridgeCopyAcc orphan;
    // Init accepts the null context; the error appears in Forward, where the scratch memory is
    // requested.
    ASSERT_EQ(orphan.Init(nullptr, &param, nullptr, inputs, outputs), KRN_OK);
    const Status status = orphan.Forward(inputs, outputs);
    EXPECT_EQ(status, KRNERR_INST_ERR);
    EXPECT_EQ(status.message(), "arm workspace allocation failed");
    PlainBridgeAcc bare;
    ASSERT_EQ(bare.Init(context.get(), &param, nullptr, inputs, outputs), KRN_OK);
    EXPECT_EQ(bare.Forward(inputs, outputs).message(), "CALL ERROR: NCHW BASE TYPE, NOT IMPLEMENT");
}

TEST(ArmNchwBridgeTest, PriorBoxMatchesTheCpuDevice) {
    auto param = std::make_shared<PriorBoxLayerParam>();
    param->min_sizes = {6, 3};
    param->max_sizes = {9, 5};
    param->aspect_ratios = {2.0f};
    param->clip = true;
    param->variances = {0.1f, 0.1f, 0.2f, 0.2f};
    param->img_w = param->img_h = 16;
    // Three channels fit in one partial block and five need a second one. The channel count
    // doubles as the seed.
    for (int channels : {3, 5}) {
        ExpectArmMatchesNaive(LAYER_PRIOR_BOX, param, [&](LayerHarness& h) {
            h.AddInput({1, channels, 3, 4}, DATA_TYPE_FLOAT, BridgeRandom(channels * 12, channels));
            h.AddOutput();
        });
    }
    // The generator's list (one image) must fill output 0 exactly.
    ArmLayerHarness h(LAYER_PRIOR_BOX, param);
    // The harness is never initialised here; it supplies the blobs, and RunAcc runs the layer on
    // an output of two batches whose dims were chosen by hand.
    Blob* in = h.AddInput({1, 3, 3, 4});
    Blob* out = nimbo_test::MakeArmBlob(h.blobs, {2, 2, 8, 1}, DATA_FORMAT_NC4HW4);
    EXPECT_EQ(nimbo_test::RunAcc(LAYER_PRIOR_BOX, param.get(), nullptr, {in}, {out}, DEVICE_ARM).message(),
              "PriorBox output does not match the record");
}

TEST(ArmNchwBridgeTest, DetectionOutputMatchesTheCpuDeviceAndUpdatesDims) {
    auto param = std::make_shared<DetectionOutputLayerParam>();
    param->num_classes = 3;
    param->share_location = true;
    param->code_type = 2;
    param->keep_top_k = 4;
    param->confidence_threshold = 0.75f;
    param->nms_threshold = 0.45f;
    param->top_k = 10;
    param->eta = 1.0f;
    const std::vector<float> priors = {0.1f, 0.1f, .3f, .3f, .5f, .5f, .9f, .9f, .2f, .6f, .4f, .8f,
                                       .1f,  .1f,  .2f, .2f, .1f, .1f, .2f, .2f, .1f, .1f, .2f, .2f};
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> score(0.0f, 1.0f);
    std::vector<float> confidences(18);
    for (float& v : confidences) v = score(gen);
    // Used for both the comparison and the direct runs so that they see equal inputs. Each image
    // has 3 boxes: 12 offsets are 3 x 4, and 9 scores are 3 boxes x 3 classes. The priors hold 12
    // coordinates followed by 12 variances.
    const auto setup = [&](LayerHarness& h) {
        h.AddInput({2, 12, 1, 1}, DATA_TYPE_FLOAT, BridgeRandom(24, 9));
        h.AddInput({2, 9, 1, 1}, DATA_TYPE_FLOAT, confidences);
        h.AddInput({1, 2, 12, 1}, DATA_TYPE_FLOAT, priors);
        h.AddOutput();
    };
    ExpectArmMatchesNaive(LAYER_DETECTION_OUTPUT, param, setup);

    // Planned for 2 x 4 rows; the kept rows set the dims.
    ArmLayerHarness h(LAYER_DETECTION_OUTPUT, param);
    setup(h);
    ASSERT_EQ(h.Init(), KRN_OK);
    // Two images with keep_top_k = 4 give the 8 planned rows, each 7 values wide. This has to be
    // checked before Forward, which changes the dims.
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{1, 1, 8, 7}));
    ASSERT_EQ(h.Forward(), KRN_OK);
    const int rows = h.output(0)->GetBlobDesc().dims[2];
    // Depends on the seeded scores and the 0.75 threshold dropping at least one row; new values
    // that kept all 8 would fail here without any fault in the layer.
    EXPECT_LT(rows, 8);
    EXPECT_EQ(h.OutputValues().size(), static_cast<size_t>(rows) * 7);

    ArmLayerHarness int8(LAYER_DETECTION_OUTPUT, param);
    setup(int8);
    ASSERT_EQ(int8.Init(), KRN_OK);
    // The type is changed after Init has passed, so the refusal has to come from Forward.
    int8.output(0)->GetBlobDesc().data_type = DATA_TYPE_INT32;
    EXPECT_EQ(int8.Forward().message(), "NO IMPLEMENT data type");
}

TEST(ArmNchwBridgeTest, ReorgMatchesTheCpuDeviceAndRefusesTheRest) {
    for (bool forward : {true, false}) {
        for (int mode : {0, 1}) {
            auto param = std::make_shared<ReorgLayerParam>();
            param->stride = 2;
            param->forward = forward;
            param->mode = mode;
            // Each direction gets dims it can rearrange with stride 2. Going forward, 12 channels
            // divide by 2 x 2 while the width of 3 does not divide by 2; going back, the 4 x 2
            // plane divides by 2 while 3 channels do not divide by 4.
            const DimsVector dims = forward ? DimsVector{1, 12, 2, 3} : DimsVector{2, 3, 4, 2};
            ExpectArmMatchesNaive(LAYER_REORG, param, [&](LayerHarness& h) {
                h.AddInput(dims, DATA_TYPE_FLOAT, BridgeRandom(DimsVectorUtils::Count(dims), mode + 7));
                h.AddOutput();
            });
        }
    }
    struct Case {
        DataType data_type;
        int mode;
        Status expected;
    };
    // A type DoForward does not compute is refused when the layer is made,
    // naming it; a mode it does not know, by Forward.
    const Case cases[] = {
        {DATA_TYPE_BFP16, 0,
         Status(KRNERR_LAYER_ERR, "layer layer (Reorg) has no bfp16 implementation on device 0x20")},
        {DATA_TYPE_FLOAT, 2, Status(KRNERR_PARAM_ERR, "Error: reorg mode is not supported")},
    };
    for (const Case& c : cases) {
        auto param = std::make_shared<ReorgLayerParam>();
        param->stride = 2;
        param->forward = true;
        ArmLayerHarness h(LAYER_REORG, param);
        h.AddInput({1, 4, 2, 2}, c.data_type);
        h.AddOutput("", c.data_type);
        const Status made = h.Init();
        if (c.data_type != DATA_TYPE_FLOAT) {
            EXPECT_EQ(made, c.expected);
            // Init's message need only contain the expected text, whereas Forward's below must
            // equal it. A layer that failed Init is not run.
            EXPECT_NE(made.message().find(c.expected.message()), std::string::npos) << made.message();
            continue;
        }
        ASSERT_EQ(made, KRN_OK);
        // Set after Init through the param shared with the harness, so the unknown mode is first
        // met in Forward.
        param->mode = c.mode;
        const Status status = h.Forward();
        EXPECT_EQ(status, c.expected);
        EXPECT_EQ(status.message(), c.expected.message());
    }
}

}  // namespace
}  // namespace krni
