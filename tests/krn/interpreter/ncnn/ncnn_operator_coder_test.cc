/*
 * Checks the coders of activation, elementwise, unary, binary and reduction lines: which engine
 * layer an operation number becomes, which defaults fill absent keys, and which numbers are
 * refused and with what message. Nearly everything goes through Proto, which runs just the param
 * step on a string of pieces. ReLU also needs the resource step through Weights, because its slope
 * stands on the param line but the engine layer takes it as a weight.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "krn/interpreter/layer_param/reduce_layer_param.h"
#include "krn/interpreter/layer_param/softmax_layer_param.h"
#include "ncnn_test_helper.h"

namespace krni {
namespace ncnn {
namespace {

using testing_ncnn::Proto;
using testing_ncnn::Weights;

TEST(NCNNOperatorCoderTest, ReLUBecomesPReluWithASlope) {
    // The size of the slope decides, not its sign: -0.2 gives a PReLU, while 0.0000005 is small
    // enough to count as zero and stays a plain ReLU.
    const struct {
        const char* pieces;
        int type;
        float slope;
    } cases[] = {{"0=0.1", LAYER_PRELU, 0.1f}, {"0=-0.2", LAYER_PRELU, -0.2f}, {"0=0.0000005", LAYER_RELU, 0},
                 {"", LAYER_RELU, 0}};
    for (const auto& c : cases) {
        // The weight stream is empty: a ReLU reads nothing, either way.
        Weights relu("ReLU", c.pieces, "");
        ASSERT_EQ(relu.status, KRN_OK) << c.pieces;
        EXPECT_EQ(relu.proto.type, c.type) << c.pieces;
        // The layer type says everything about a plain ReLU, so neither step creates an object.
        if (c.type == LAYER_RELU) {
            EXPECT_EQ(relu.proto.param, nullptr) << c.pieces;
            EXPECT_EQ(relu.resource, nullptr) << c.pieces;
            continue;
        }
        auto* p = relu.proto.As<PReluLayerParam>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->channel_shared, 1);
        // Zero although the handle below holds one value: the slope is made from the param line,
        // and one slope serves all channels.
        EXPECT_EQ(p->weight_data_size, 0);
        auto* r = relu.As<PReluLayerResource>();
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->slope_handle.GetDataCount(), 1);
        EXPECT_EQ(r->slope_handle.data<float>()[0], c.slope);
        // No byte may be consumed, or the next layer would read its weights from the wrong place.
        EXPECT_EQ(relu.Read(), 0);
    }
}

TEST(NCNNOperatorCoderTest, ActivationDefaultsAndValues) {
    // The Proto is a named local so that it is still alive while the pointer from As is used.
    Proto elu_line("ELU", "");
    auto* elu = elu_line.As<EluLayerParam>();
    EXPECT_FLOAT_EQ(elu->alpha, 0.1f);
    Proto selu_line("SELU", "");
    auto* selu = selu_line.As<SeluLayerParam>();
    EXPECT_FLOAT_EQ(selu->alpha, 1.6732632f);
    EXPECT_FLOAT_EQ(selu->gamma, 1.050701f);
    // Only key 1 is given, so alpha keeps its default of 0.2 while beta changes.
    Proto swish_line("HardSwish", "1=0.25");
    auto* swish = swish_line.As<HardSwishLayerParam>();
    EXPECT_FLOAT_EQ(swish->alpha, 0.2f);
    EXPECT_FLOAT_EQ(swish->beta, 0.25f);
    EXPECT_EQ(swish->weight_input_index, 1);
    Proto sigmoid_line("HardSigmoid", "0=0.3");
    auto* sigmoid = sigmoid_line.As<HardSigmoidLayerParam>();
    EXPECT_FLOAT_EQ(sigmoid->alpha, 0.3f);
    EXPECT_FLOAT_EQ(sigmoid->beta, 0.5f);

    // An absent bound leaves that side open.
    Proto open_line("Clip", "");
    auto* open = open_line.As<ClipLayerParam>();
    EXPECT_EQ(open->min, -FLT_MAX);
    EXPECT_EQ(open->max, FLT_MAX);
    Proto relu6_line("Clip", "0=0 1=6");
    auto* relu6 = relu6_line.As<ClipLayerParam>();
    EXPECT_EQ(relu6->min, 0.0f);
    EXPECT_EQ(relu6->max, 6.0f);

    // The ncnn axis leaves out the batch, so 0 becomes 1 and 2 becomes 3; -1 counts from the end
    // and is kept. An absent key reads as axis 0.
    const struct {
        const char* pieces;
        int axis;
    } softmax[] = {{"", 1}, {"0=0", 1}, {"0=2", 3}, {"0=1 1=1", 2}, {"0=-1", -1}};
    for (const auto& c : softmax) {
        EXPECT_EQ(Proto("Softmax", c.pieces).As<SoftmaxLayerParam>()->axis, c.axis) << c.pieces;
    }
}

TEST(NCNNOperatorCoderTest, OpTables) {
    // Empty pieces mean operation 0, which is a product for Eltwise but a sum for BinaryOp and
    // Reduction. Reduction numbers 1, 7 and 11 read with status OK and type 0, unlike the UnaryOp
    // and BinaryOp numbers refused further down.
    const struct {
        const char* name;
        const char* pieces;
        int type;
    } cases[] = {
        {"Eltwise", "", LAYER_MUL},          {"Eltwise", "0=2", LAYER_MAXIMUM},
        {"BinaryOp", "", LAYER_ADD},         {"BinaryOp", "0=1", LAYER_SUB},
        {"BinaryOp", "0=3", LAYER_DIV},      {"BinaryOp", "0=6 1=1 2=2", LAYER_POWER},
        {"BinaryOp", "0=5", LAYER_MINIMUM},  {"UnaryOp", "", LAYER_ABS},
        {"UnaryOp", "0=1", LAYER_NEG},       {"UnaryOp", "0=6", LAYER_RSQRT},
        {"UnaryOp", "0=15", LAYER_RECIPROCAL}, {"UnaryOp", "0=16", LAYER_TANH},
        {"Reduction", "", LAYER_REDUCE_SUM}, {"Reduction", "0=1", 0},
        {"Reduction", "0=7", 0},             {"Reduction", "0=10", LAYER_REDUCE_LOG_SUM_EXP},
        {"Reduction", "0=11", 0},
    };
    for (const auto& c : cases) {
        Proto proto(c.name, c.pieces);
        EXPECT_EQ(proto.status, KRN_OK) << c.name << " " << c.pieces;
        EXPECT_EQ(proto.type, c.type) << c.name << " " << c.pieces;
    }
    // An op without an engine layer is refused by name, not left to fail
    // when the instance is made.
    const struct {
        const char* name;
        const char* pieces;
        const char* message;
    } refused[] = {
        {"UnaryOp", "0=4", "ncnn UnaryOp operation 4 (square) is not supported now"},
        {"UnaryOp", "0=17", "ncnn UnaryOp operation 17 is not supported now"},
        {"UnaryOp", "0=-1", "ncnn UnaryOp operation -1 is not supported now"},
        {"BinaryOp", "0=7", "ncnn BinaryOp operation 7 (rsub) is not supported now"},
        {"BinaryOp", "0=8", "ncnn BinaryOp operation 8 (rdiv) is not supported now"},
        {"BinaryOp", "0=9", "ncnn BinaryOp operation 9 (rpow) is not supported now"},
        {"BinaryOp", "0=10", "ncnn BinaryOp operation 10 (atan2) is not supported now"},
        {"BinaryOp", "0=11 1=1 2=2", "ncnn BinaryOp operation 11 (ratan2) is not supported now"},
        {"BinaryOp", "0=12", "ncnn BinaryOp operation 12 is not supported now"},
        {"BinaryOp", "0=-1", "ncnn BinaryOp operation -1 is not supported now"},
        {"BinaryOp", "0=2 1=1 2=3", "ncnn BinaryOp 2 with a scalar operand (1=1) is not supported now"},
    };
    // Numbers ncnn defines are refused with their name in brackets, others by number alone. The
    // operation is checked before the scalar flag: 11 with 1=1 is refused as an operation, while
    // 2, which has an engine layer, is refused only for its scalar.
    for (const auto& c : refused) {
        Proto proto(c.name, c.pieces);
        EXPECT_EQ(proto.status, KRNERR_INVALID_NETCFG) << c.name << " " << c.pieces;
        EXPECT_EQ(proto.status.message(), c.message);
        // A refused line must not leave a usable type behind.
        EXPECT_EQ(proto.type, LAYER_NOT_SUPPORT) << c.name << " " << c.pieces;
    }
    // The op layers keep their broadcast defaults: a constant is the second
    // operand until a rewrite says otherwise.
    Proto add_line("BinaryOp", "0=0");
    auto* add = add_line.As<MultidirBroadcastLayerParam>();
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->weight_input_index, 1);
    EXPECT_EQ(add->input0_broadcast_type, -1);
    // The operation is fully told by the layer type, so no param is made.
    EXPECT_EQ(Proto("UnaryOp", "0=16").param, nullptr);

    // Operation 1 is the sum, and coefficients of 1.0 would not change it, yet the line is
    // refused: the presence of the list counts, not its values.
    const struct {
        const char* pieces;
        const char* message;
    } eltwise[] = {{"0=3", "ncnn eltwise got invalid op_type"},
                   {"0=-1", "ncnn eltwise got invalid op_type"},
                   {"0=1 -23301=2,1.0,1.0", "ncnn eltwise layer with coefs is not supported now."}};
    for (const auto& c : eltwise) {
        Proto proto("Eltwise", c.pieces);
        EXPECT_EQ(proto.status, KRNERR_INVALID_NETCFG) << c.pieces;
        EXPECT_EQ(proto.status.message(), c.message) << c.pieces;
    }

    // Key -23303 is the array form of key 3, and its leading 2 is the count. These axes are taken
    // over as written, 1 and 2, without the shift that Softmax applies.
    Proto mean("Reduction", "0=3 1=0 -23303=2,1,2 4=1");
    EXPECT_EQ(mean.type, LAYER_REDUCE_MEAN);
    auto* reduce = mean.As<ReduceLayerParam>();
    EXPECT_EQ(reduce->axes, std::vector<int>({1, 2}));
    EXPECT_EQ(reduce->all_reduce, 0);
    EXPECT_EQ(reduce->keep_dims, 1);
    // With key 1 absent the reduction runs over everything, so the axis list stays empty; the
    // reduced dims are dropped unless key 4 asks to keep them.
    Proto all_line("Reduction", "0=0");
    auto* all = all_line.As<ReduceLayerParam>();
    EXPECT_EQ(all->all_reduce, 1);
    EXPECT_EQ(all->keep_dims, 0);
    EXPECT_TRUE(all->axes.empty());
}

}  // namespace
}  // namespace ncnn
}  // namespace krni
