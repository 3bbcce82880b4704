#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/core/abstract_device.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/arg_max_or_min_layer_param.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/layer_param/grid_sample_layer_param.h"
#include "krn/interpreter/layer_param/hdr_guide_layer_param.h"
#include "krn/interpreter/layer_param/mat_mul_layer_param.h"
#include "krn/interpreter/layer_param/non_max_suppression_layer_param.h"
#include "krn/interpreter/layer_param/pixel_shuffle_layer_param.h"
#include "krn/interpreter/layer_param/prior_box_layer_param.h"
#include "krn/interpreter/layer_param/reorg_layer_param.h"
#include "krn/interpreter/layer_param/scatter_layer_param.h"
#include "krn/interpreter/layer_param/softmax_layer_param.h"
#include "krn/interpreter/layer_param/topk_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::BlobFactory;
using nimbo_test::LayerHarness;

// One input of a row: data (fed as float, then as quantised int8 with its
// scales) or int32 indices, the same in both runs.
struct Operand {
    DimsVector dims;
    std::vector<float> indices = {};
};

struct Row {
    const char* name;
    LayerType type;
    std::shared_ptr<LayerParam> param;
    std::shared_ptr<LayerResource> resource;
    std::vector<Operand> inputs;
    size_t outputs = 1;
    // The devices whose accelerations compute float alone for the kind.
    std::vector<DeviceType> devices = {DEVICE_NAIVE, DEVICE_ARM};
};

// A 1 x 1 convolution record over `axes` spatial axes, one channel in and out.
std::shared_ptr<ConvLayerParam> OneByOne(size_t axes) {
    auto p = std::make_shared<ConvLayerParam>();
    p->kernels = std::vector<int>(axes, 1);
    p->strides = std::vector<int>(axes, 1);
    p->pads = std::vector<int>(2 * axes, 0);
    p->dilations = std::vector<int>(axes, 1);
    p->group = 1;
    p->input_channel = 1;
    p->output_channel = 1;
    return p;
}

std::shared_ptr<ConvLayerResource> OneWeight() {
    auto r = std::make_shared<ConvLayerResource>();
    r->filter_handle = BlobFactory::Buffer({2});
    r->bias_handle = BlobFactory::Buffer({0});
    return r;
}

std::shared_ptr<LayerResource> HdrGuideRecord() {
    auto r = std::make_shared<HdrGuideLayerResource>();
    r->ccm_weight = BlobFactory::Buffer({1, 0, 0, 0, 1, 0, 0, 0, 1});
    r->ccm_bias = BlobFactory::Buffer({0, 0, 0});
    r->shifts = BlobFactory::Buffer(std::vector<float>(12, 0));
    r->slopes = BlobFactory::Buffer(std::vector<float>(12, 1));
    r->projection_weight = BlobFactory::Buffer({1, 0, 0});
    r->projection_bias = BlobFactory::Buffer({0});
    return r;
}

template <typename P>
std::shared_ptr<P> With(void (*set)(P*)) {
    auto p = std::make_shared<P>();
    set(p.get());
    return p;
}

// Kernels of the CPU and packed devices that compute float (or float and
// int32) alone. Fed quantised int8, each was made and then refused at every
// Forward (the CPU device's DetectionOutput and NonMaxSuppression read the
// bytes as floats); its acceleration now states the types it computes, so the
// layer is refused when the instance is made, naming it, and the float twin
// of each row is made (and forwards on the CPU device).
TEST(QuantisedRefusalTest, FloatKernelsRefuseQuantisedInt8WhenMade) {
    const DimsVector d = {1, 4, 2, 2};
    const std::vector<Row> rows = {
        {"Mul", LAYER_MUL, std::make_shared<MultidirBroadcastLayerParam>(), nullptr, {{d}, {d}}},
        {"Div", LAYER_DIV, std::make_shared<MultidirBroadcastLayerParam>(), nullptr, {{d}, {d}}},
        {"Maximum", LAYER_MAXIMUM, std::make_shared<MultidirBroadcastLayerParam>(), nullptr, {{d}, {d}}},
        {"Minimum", LAYER_MINIMUM, std::make_shared<MultidirBroadcastLayerParam>(), nullptr, {{d}, {d}}},
        {"SquaredDifference",
         LAYER_SQUARED_DIFFERENCE,
         std::make_shared<MultidirBroadcastLayerParam>(),
         nullptr,
         {{d}, {d}},
         1,
         {DEVICE_NAIVE}},
        {"GELU", LAYER_GELU, nullptr, nullptr, {{d}}},
        {"HardSwish", LAYER_HARDSWISH, std::make_shared<HardSwishLayerParam>(), nullptr, {{d}}},
        {"Softmax", LAYER_SOFTMAX, std::make_shared<SoftmaxLayerParam>(), nullptr, {{d}}},
        {"LogSoftmax", LAYER_LOGSOFTMAX, std::make_shared<LogSoftmaxLayerParam>(), nullptr, {{d}}, 1, {DEVICE_NAIVE}},
        {"ArgMaxOrMin",
         LAYER_ARG_MAX_OR_MIN,
         With<ArgMaxOrMinLayerParam>([](ArgMaxOrMinLayerParam* p) { p->axis = 1; }),
         nullptr,
         {{d}}},
        {"TopK",
         LAYER_TOPK,
         With<TopKLayerParam>([](TopKLayerParam* p) { p->k = 2; }),
         nullptr,
         {{d}},
         2,
         {DEVICE_NAIVE}},
        {"PixelShuffle",
         LAYER_PIXEL_SHUFFLE,
         With<PixelShuffleLayerParam>([](PixelShuffleLayerParam* p) { p->upscale_factor = 2; }),
         nullptr,
         {{d}}},
        {"Reorg", LAYER_REORG, With<ReorgLayerParam>([](ReorgLayerParam* p) { p->stride = 2; }), nullptr, {{d}}},
        {"Inverse", LAYER_INVERSE, nullptr, nullptr, {{{1, 1, 2, 2}}}},
        {"SignedMul", LAYER_SIGNED_MUL, std::make_shared<SignedMulLayerParam>(), nullptr, {{d}}},
        {"HDRGuide", LAYER_HDRGUIDE, nullptr, HdrGuideRecord(), {{{1, 3, 2, 2}}}, 1, {DEVICE_NAIVE}},
        {"Convolution1D", LAYER_CONVOLUTION_1D, OneByOne(1), OneWeight(), {{{1, 1, 4}}}},
        {"Deconvolution", LAYER_DECONVOLUTION, OneByOne(2), OneWeight(), {{{1, 1, 2, 2}}}},
        {"Scatter",
         LAYER_SCATTER,
         std::make_shared<ScatterLayerParam>(),
         nullptr,
         {{{2, 2}}, {{1, 2}, {1, 0}}, {{1, 2}}},
         1,
         {DEVICE_NAIVE}},
        {"ScatterND", LAYER_SCATTER_ND, nullptr, nullptr, {{{2, 2}}, {{1, 1}, {1}}, {{1, 2}}}, 1, {DEVICE_NAIVE}},
        {"MatMul", LAYER_MATMUL, std::make_shared<MatMulLayerParam>(), nullptr, {{{2, 2}}, {{2, 2}}}},
        {"GridSample",
         LAYER_GRIDSAMPLE,
         std::make_shared<GridSampleLayerParam>(),
         nullptr,
         {{{1, 1, 2, 2}}, {{1, 1, 1, 2}}}},
        {"PriorBox",
         LAYER_PRIOR_BOX,
         With<PriorBoxLayerParam>([](PriorBoxLayerParam* p) {
             p->min_sizes = {2};
             p->variances = {0.1f, 0.1f, 0.2f, 0.2f};
             p->img_w = p->img_h = 4;
         }),
         nullptr,
         {{d}}},
        {"NonMaxSuppression",
         LAYER_NON_MAX_SUPPRESSION,
         With<NonMaxSuppressionLayerParam>([](NonMaxSuppressionLayerParam* p) { p->max_output_boxes_per_class = 2; }),
         nullptr,
         {{{1, 2, 4}}, {{1, 1, 2}}},
         1,
         {DEVICE_NAIVE}},
        {"ScatterElements",
         LAYER_SCATTER_ELEMENTS,
         std::make_shared<ScatterElementsLayerParam>(),
         nullptr,
         {{{2, 2}}, {{1, 2}, {1, 0}}, {{1, 2}}},
         1,
         {DEVICE_NAIVE}},
    };
    for (const Row& row : rows) {
        for (DeviceType device : row.devices) {
            for (bool quantised : {false, true}) {
                SCOPED_TRACE(std::string(row.name) + " on " + DeviceTypeText(device) +
                             (quantised ? " of quantised int8" : " of float"));
                std::shared_ptr<LayerParam> param = row.param ? row.param->Copy() : nullptr;
                if (param) param->quantized = quantised;
                std::unique_ptr<LayerHarness> h = nimbo_test::MakeLayerHarness(device, row.type, param, row.resource);
                for (const Operand& in : row.inputs) {
                    const size_t count = static_cast<size_t>(DimsVectorUtils::Count(in.dims));
                    if (!in.indices.empty()) {
                        h->AddInput(in.dims, DATA_TYPE_INT32, in.indices);
                    } else if (quantised) {
                        h->AddInt8Input(in.dims, std::vector<int8_t>(count, 3), {0.5f});
                    } else {
                        h->AddInput(in.dims, DATA_TYPE_FLOAT, std::vector<float>(count, 1.5f));
                    }
                }
                for (size_t o = 0; o < row.outputs; ++o) h->AddOutput();
                const Status made = h->Init();
                if (!quantised) {
                    ASSERT_EQ(made, KRN_OK) << made.message();
                    // The packed harness keeps a rank-3 input in plain
                    // layout, which the packed Conv1D does not read: the
                    // reference device forwards the twin.
                    if (device == DEVICE_NAIVE) {
                        ASSERT_EQ(h->Reshape(), KRN_OK);
                        EXPECT_EQ(h->Forward(), KRN_OK);
                    }
                    continue;
                }
                EXPECT_EQ(made, KRNERR_LAYER_ERR);
                EXPECT_NE(made.message().find("layer layer (" + std::string(row.name) +
                                              ") has no int8 implementation on device " + DeviceTypeText(device)),
                          std::string::npos)
                    << made.message();
            }
        }
    }
}

// The folding run computes only the layers whose outputs are constant; a
// quantised Mul of inputs that change is the running device's to compute (or
// refuse), so the CPU device's statement does not refuse the model there.
TEST(QuantisedRefusalTest, FoldingRunAsksOnlyTheLayersItComputes) {
    LayerHarness h(LAYER_MUL, std::make_shared<MultidirBroadcastLayerParam>());
    h.runtime_mode = RUNTIME_MODE_CONST_FOLD;
    h.AddInt8Input({1, 4, 2, 2}, std::vector<int8_t>(16, 3), {0.5f});
    h.AddInt8Input({1, 4, 2, 2}, std::vector<int8_t>(16, 3), {0.5f});
    h.AddOutput();
    EXPECT_EQ(h.Init(), KRN_OK);
}

}  // namespace
}  // namespace krni
