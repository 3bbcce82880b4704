/*
 * Covers further elementwise Metal layers, among them square root, logarithm, clip, Selu and
 * power. One helper builds the layer, runs Init and a single Forward and returns the recorded
 * dispatches, from which the tests take the kernel name, the grid and the parameter record at
 * buffer index 2. The failure test goes past the harness and calls Init on the acceleration
 * itself, so that it can pass a parameter of the wrong type. The last test reads outputs back to
 * see NaN kept by the two layers that limit their range.
 */
#include "krn/device/metal/acc/metal_unary_members_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/pow_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "support/metal_layer_harness.h"

namespace krni {
namespace {

using nimbo_test::DispatchGrid;
using nimbo_test::MetalLayerHarness;

std::shared_ptr<LayerParam> MemberSelu(float alpha, float gamma) {
    auto param = std::make_shared<SeluLayerParam>();
    param->alpha = alpha;
    param->gamma = gamma;
    return param;
}

// The bounds are stored as given, without ordering them; the record test passes a min above the
// max.
std::shared_ptr<LayerParam> MemberClip(float min, float max) {
    auto param = std::make_shared<ClipLayerParam>();
    param->min = min;
    param->max = max;
    return param;
}

// The argument order is also the order of the three words in the record: exponent, scale, shift.
std::shared_ptr<LayerParam> MemberPow(float exponent, float scale, float shift) {
    auto param = std::make_shared<PowLayerParam>();
    param->exponent = exponent;
    param->scale = scale;
    param->shift = shift;
    return param;
}

// One Forward of the layer on an input of the dims with groups of one
// thread; its dispatches.
std::vector<mtl_standin::Dispatch> MemberDispatches(LayerType type, std::shared_ptr<LayerParam> param,
                                                    const DimsVector& dims) {
    // Set before the harness is built, so that the width already holds when Init prepares the
    // pipelines, and dropped again when the helper returns.
    mtl_standin::ScopedSettings settings;
    settings.SetThreadExecutionWidth(1);
    MetalLayerHarness h(type, std::move(param));
    // 0.5 lies in the domain of all the functions tested, including asin, log and sqrt.
    h.AddInput(dims, DATA_TYPE_FLOAT, std::vector<float>(DimsVectorUtils::Count(dims), 0.5f));
    h.AddOutput();
    EXPECT_EQ(h.Init(), KRN_OK);
    // Made after Init so that only the work of Forward is recorded. The dispatches are returned by
    // value because the recorder ends with this function.
    mtl_standin::ScopedRecorder recorder;
    EXPECT_EQ(h.Forward(), KRN_OK);
    return recorder.dispatches();
}

TEST(MetalUnaryMembersTest, MembersNameTheirKernelsOnTheFamilyGrid) {
    struct Member {
        LayerType type;
        std::shared_ptr<LayerParam> param;
        const char* kernel;
    };
    // The last three have parameters and refuse to start without them; the rest accept null.
    const Member members[] = {
        {LAYER_SQRT, nullptr, "sqrt"},
        {LAYER_SIN, nullptr, "sin"},
        {LAYER_ASIN, nullptr, "asin"},
        {LAYER_ATAN, nullptr, "atan"},
        {LAYER_TANH, nullptr, "tanh"},
        {LAYER_LOG, nullptr, "log"},
        {LAYER_EXP, nullptr, "exp"},
        {LAYER_SOFTPLUS, nullptr, "softplus"},
        {LAYER_RELU6, nullptr, "relu6"},
        {LAYER_SELU, MemberSelu(1.5f, 2.0f), "selu"},
        {LAYER_CLIP, MemberClip(-1.0f, 1.0f), "clip"},
        {LAYER_POWER, MemberPow(2.0f, 1.0f, 0.0f), "pow"},
    };
    for (const Member& m : members) {
        // Five dims: the grid's first extent is D * H * W.
        const std::vector<mtl_standin::Dispatch> dispatches = MemberDispatches(m.type, m.param, {2, 5, 3, 2, 4});
        ASSERT_EQ(dispatches.size(), 1u) << m.kernel;
        EXPECT_EQ(dispatches[0].kernel, m.kernel);
        const MTLSize grid = DispatchGrid(dispatches[0]);
        // 3 x 2 x 4 = 24 positions. Five channels give the 2 slices of the height, and the batch
        // of 2 is the depth.
        EXPECT_EQ(grid.width, 24u) << m.kernel;
        EXPECT_EQ(grid.height, 2u) << m.kernel;
        EXPECT_EQ(grid.depth, 2u) << m.kernel;
    }
}

TEST(MetalUnaryMembersTest, ParameterRecordsFollowTheShapeWords) {
    // From {2, 5, 3, 2, 4}: the last two dims fold into a width of 8, dim 2 is the height 3, then
    // 24 positions and 2 slices. The second four words are the output, which has the same shape.
    const std::vector<int32_t> shape = {8, 3, 24, 2, 8, 3, 24, 2};
    std::vector<mtl_standin::Dispatch> d = MemberDispatches(LAYER_POWER, MemberPow(2.0f, 3.0f, 1.0f), {2, 5, 3, 2, 4});
    ASSERT_EQ(d.size(), 1u);
    std::vector<int32_t> words = d[0].buffers.at(2).Words();
    // Eight shape words, three floats and the batch at the end. The three parameters have
    // different values, so an exchange of any two would show.
    ASSERT_EQ(words.size(), 12u);
    EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 8), shape);
    EXPECT_EQ(nimbo_test::MetalWordFloat(words[8]), 2.0f);
    EXPECT_EQ(nimbo_test::MetalWordFloat(words[9]), 3.0f);
    EXPECT_EQ(nimbo_test::MetalWordFloat(words[10]), 1.0f);
    EXPECT_EQ(words[11], 2);

    // Both layers carry two floats, so they share one layout: 8 + 2 + 1 = 11 words. The negative
    // second value shows that the record takes it over unchanged, even where it is a max below its
    // min.
    for (LayerType type : {LAYER_SELU, LAYER_CLIP}) {
        d = MemberDispatches(type, type == LAYER_SELU ? MemberSelu(1.5f, -2.0f) : MemberClip(1.5f, -2.0f),
                             {2, 5, 3, 2, 4});
        ASSERT_EQ(d.size(), 1u);
        words = d[0].buffers.at(2).Words();
        ASSERT_EQ(words.size(), 11u);
        EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 8), shape);
        EXPECT_EQ(nimbo_test::MetalWordFloat(words[8]), 1.5f);
        EXPECT_EQ(nimbo_test::MetalWordFloat(words[9]), -2.0f);
        EXPECT_EQ(words[10], 2);
    }
}

TEST(MetalUnaryMembersTest, MembersWithoutTheirParameterFailInit) {
    struct Case {
        LayerType type;
        const char* name;
    };
    for (const Case& c : {Case{LAYER_SELU, "SeluLayerParam"}, Case{LAYER_CLIP, "ClipLayerParam"},
                          Case{LAYER_POWER, "PowLayerParam"}}) {
        // The acceleration is made straight from the device, so no layer stands before it to
        // replace or refuse the parameter.
        std::unique_ptr<AbstractLayerAcc> acc(GetDevice(DEVICE_METAL)->CreateLayerAcc(c.type));
        std::unique_ptr<Context> context(GetDevice(DEVICE_METAL)->CreateContext(0));
        BlobDesc desc;
        desc.device_type = DEVICE_METAL;
        desc.dims = {1, 4, 2, 2};
        Blob input(desc), output(desc);
        // A plain base parameter, not a null pointer: Init has to find that it is not of the
        // layer's own type and report it as nil all the same.
        LayerParam bare;
        testing::internal::CaptureStderr();
        const Status status = acc->Init(context.get(), &bare, nullptr, {&input}, {&output});
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_MODEL_ERR) << c.name;
        EXPECT_EQ(status.message(), std::string(c.name) + " is nil");
        EXPECT_NE(log.find(std::string("Error: ") + c.name + " is nil"), std::string::npos) << log;
    }
}

TEST(MetalUnaryMembersTest, NanPassesThroughClipAndRelu6) {
    for (LayerType type : {LAYER_CLIP, LAYER_RELU6}) {
        // The clip's max of 6 matches the upper limit of relu6, so the two expected results differ
        // only in the lower one: -3 becomes -1 for clip and 0 for relu6.
        MetalLayerHarness h(type, type == LAYER_CLIP ? MemberClip(-1.0f, 6.0f) : nullptr);
        h.AddInput({1, 1, 1, 5}, DATA_TYPE_FLOAT, {NAN, -3.0f, 2.0f, 9.0f, INFINITY});
        h.AddOutput();
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        const std::vector<float> out = h.OutputValues();
        ASSERT_EQ(out.size(), 5u);
        EXPECT_TRUE(std::isnan(out[0])) << type;
        // NaN is checked on its own since it equals nothing. 9 and infinity both come down to 6.
        EXPECT_EQ(std::vector<float>(out.begin() + 1, out.end()),
                  (std::vector<float>{type == LAYER_CLIP ? -1.0f : 0.0f, 2.0f, 6.0f, 6.0f}))
            << type;
    }
}

}  // namespace
}  // namespace krni
