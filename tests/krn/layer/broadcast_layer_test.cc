/*
 * Checks shape inference for layers that broadcast their operands: output dims, the code each
 * operand gets for how it spreads, output types, and refusals with their messages. Dims are
 * aligned at the last dimension, and shorter ones count as padded with leading ones. An operand is
 * an input blob or a constant in the layer's resource, which takes its dims from its element count
 * if it has none. Derived codes and dims go to the layer's own record, read through AccParam,
 * while the model's record and the resource stay as they were. Apart from the test on int8 data,
 * nothing here runs Forward.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/layer/broadcast_dims.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::LayerHarness;

std::shared_ptr<MultidirBroadcastLayerParam> BroadcastParam(int weight_input_index = 1) {
    // The index says which operand a stored constant is: 1 makes it the second, 0 the first. An
    // index of 2 is refused when the layer has a constant.
    auto param = std::make_shared<MultidirBroadcastLayerParam>();
    param->weight_input_index = weight_input_index;
    return param;
}

// A harness over inputs of the given dims, with one output.
void AddBlobs(LayerHarness& h, const std::vector<DimsVector>& inputs, DataType type = DATA_TYPE_FLOAT) {
    for (const DimsVector& dims : inputs) {
        h.AddInput(dims, type);
    }
    h.AddOutput();
}

TEST(BroadcastLayerTest, TwoInputsGetTheOutputAndTheirCodes) {
    struct Case {
        DimsVector a, b, output;
        int type0, type1;
    };
    // Equal dims get 0 and a single value gets 1. Codes are judged after padding: [3] against [2,
    // 3] counts as [1, 3], differs in the first dim alone and gets 3, just as [1, 3, 4, 5] does
    // against [2, 3, 4, 5]. When both operands spread, each output dim is the larger of the two:
    // [1, 1, 4, 5] and [2, 3, 1, 1] give [2, 3, 4, 5], and neither code is 0.
    const Case cases[] = {
        {{1, 3, 4, 4}, {3, 1, 1}, {1, 3, 4, 4}, 0, 2},    {{2, 3, 4, 5}, {1, 3, 4, 5}, {2, 3, 4, 5}, 0, 3},
        {{2, 3, 4, 5}, {4, 5}, {2, 3, 4, 5}, 0, 4},       {{1, 3, 4, 5}, {1, 1, 1, 5}, {1, 3, 4, 5}, 0, 5},
        {{1, 3, 4, 5}, {1, 3, 1, 5}, {1, 3, 4, 5}, 0, 8}, {{1, 3, 4, 5}, {1}, {1, 3, 4, 5}, 0, 1},
        {{1, 1, 4, 5}, {2, 3, 1, 1}, {2, 3, 4, 5}, 4, 6}, {{2, 3}, {3}, {2, 3}, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.b));
        auto param = BroadcastParam();
        LayerHarness h(LAYER_ADD, param);
        AddBlobs(h, {c.a, c.b});
        ASSERT_EQ(h.InferShapes(), KRN_OK);
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, c.output);
        EXPECT_EQ(h.AccParam<MultidirBroadcastLayerParam>()->input0_broadcast_type, c.type0);
        EXPECT_EQ(h.AccParam<MultidirBroadcastLayerParam>()->input1_broadcast_type, c.type1);
    }

    // A single input is both operands.
    auto param = BroadcastParam();
    LayerHarness single(LAYER_MUL, param);
    AddBlobs(single, {{1, 3, 8, 8}});
    ASSERT_EQ(single.InferShapes(), KRN_OK);
    EXPECT_EQ(single.output(0)->GetBlobDesc().dims, (DimsVector{1, 3, 8, 8}));
    EXPECT_EQ(single.AccParam<MultidirBroadcastLayerParam>()->input1_broadcast_type, 0);
}

TEST(BroadcastLayerTest, RefusesWhatCannotBroadcast) {
    auto param = BroadcastParam();
    LayerHarness h(LAYER_SUB, param);
    // At the first dim 2 meets 4, and neither is 1, so there is no common size.
    AddBlobs(h, {{2, 3}, {4, 3}});
    ::testing::internal::CaptureStderr();
    Status status = h.InferShapes();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "Error: operands could not be broadcast together with wrong shape");
    // The status carries only the reason. The method and the layer's name are found in the log
    // line.
    EXPECT_NE(log.find("InferOutputShape"), std::string::npos) << log;
    EXPECT_NE(log.find("(name: layer)"), std::string::npos) << log;
    // The model's record keeps its unset code on a failure too.
    EXPECT_EQ(param->input0_broadcast_type, -1);

    // Without its record, or without blobs.
    LayerHarness bare(LAYER_ADD);
    AddBlobs(bare, {{2, 3}});
    status = bare.InferShapes();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "Error: param is nil");
    // The record is present here, so the check for it passes and the one for input blobs is
    // reached.
    LayerHarness no_input(LAYER_ADD, BroadcastParam());
    no_input.AddOutput();
    status = no_input.InferShapes();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "Error: layer has no input blob");
}

// Add over one input [1, 3, 8, 8] (unless given) and a constant of `count` floats.
struct ConstantCase {
    ConstantCase(int count, DimsVector constant_dims = {}, int weight_input_index = 1, DimsVector input = {1, 3, 8, 8})
        : param(BroadcastParam(weight_input_index)), resource(std::make_shared<EltwiseLayerResource>()) {
        // The size is in bytes, four per float. With empty constant_dims the buffer gives only its
        // count, which leaves the shape for the layer to work out.
        resource->constant = RawBuffer(count * 4, constant_dims);
        // The harness shares param and resource with this object, so a test can still edit them
        // between construction and Run, as the scalar cases do with constant_shape.
        harness = std::make_unique<LayerHarness>(LAYER_ADD, param, resource);
        AddBlobs(*harness, {input});
    }
    // Only one capture of stderr can be open at a time, so it is opened and closed here around the
    // single call. The log keeps what the latest Run printed.
    Status Run() {
        ::testing::internal::CaptureStderr();
        Status status = harness->InferShapes();
        log = ::testing::internal::GetCapturedStderr();
        return status;
    }
    DimsVector Output() { return harness->output(0)->GetBlobDesc().dims; }
    // What the shape step derived: the layer's own record.
    MultidirBroadcastLayerParam* Derived() { return harness->AccParam<MultidirBroadcastLayerParam>(); }

    std::shared_ptr<MultidirBroadcastLayerParam> param;
    std::shared_ptr<EltwiseLayerResource> resource;
    std::unique_ptr<LayerHarness> harness;
    std::string log;
};

TEST(BroadcastLayerTest, ConstantWithoutDimsTakesAShapeFromItsCount) {
    struct Case {
        int count;
        DimsVector input, shape;
        int constant_type;
    };
    // The count is matched against sizes of the input. For [1, 3, 8, 8], 3 is the second dim, 64 =
    // 8 x 8 the last two, 192 = 3 x 8 x 8 the last three, and 1 a single value; for [1, 3, 4, 5],
    // 5 is the last dim. The shape found has the input's rank, with ones where the constant
    // spreads.
    const Case cases[] = {
        {3, {1, 3, 8, 8}, {1, 3, 1, 1}, 2},
        {64, {1, 3, 8, 8}, {1, 1, 8, 8}, 4},
        {192, {1, 3, 8, 8}, {1, 3, 8, 8}, 0},
        {1, {1, 3, 8, 8}, {1, 1, 1, 1}, 1},
        {5, {1, 3, 4, 5}, {1, 1, 1, 5}, 5},
        // Inputs of rank below 2: one value or the input's own count.
        {1, {5}, {1}, 1},
        {5, {5}, {5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        ConstantCase k(c.count, {}, 1, c.input);
        ASSERT_EQ(k.Run(), KRN_OK);
        EXPECT_EQ(k.Derived()->constant_dims, c.shape);
        // The resource is shared by every instance of the model.
        EXPECT_TRUE(k.resource->constant_shape.empty());
        // The constant spreads over the input and never the other way round in these cases, so the
        // output keeps the input's dims and input 0 gets code 0.
        EXPECT_EQ(k.Output(), c.input);
        EXPECT_EQ(k.Derived()->input0_broadcast_type, 0);
        EXPECT_EQ(k.Derived()->input1_broadcast_type, c.constant_type);
    }

    // The constant as the first operand swaps the codes.
    ConstantCase first(3, {}, 0);
    ASSERT_EQ(first.Run(), KRN_OK);
    // The codes belong to operand positions, not to the blob or the constant: three values still
    // get 2, now on side 0.
    EXPECT_EQ(first.Derived()->input0_broadcast_type, 2);
    EXPECT_EQ(first.Derived()->input1_broadcast_type, 0);

    // Stored dims are kept.
    ConstantCase with_dims(3, {3, 1, 1});
    ASSERT_EQ(with_dims.Run(), KRN_OK);
    // The stored [3, 1, 1] is not rewritten to [1, 3, 1, 1], yet it gets the same code as three
    // values without dims.
    EXPECT_EQ(with_dims.Derived()->constant_dims, (DimsVector{3, 1, 1}));
    EXPECT_EQ(with_dims.Derived()->input1_broadcast_type, 2);
}

TEST(BroadcastLayerTest, ConstantRefusals) {
    struct Case {
        // Points at the locals declared below, since a ConstantCase owns its harness through a
        // unique_ptr and cannot be copied into the table.
        ConstantCase* k;
        int code;
        std::string message;
    };
    // Five matches none of the sizes of [1, 3, 8, 8], such as 3, 8 x 8 or 3 x 8 x 8.
    ConstantCase five(5);
    ConstantCase index(3, {}, 2);
    // At rank 1 the counts taken are 1 and the input's own 5, so 3 is refused.
    ConstantCase rank_one(3, {}, 1, {5});
    // Shape-compatible dims are required on this path too: [2] against [4].
    ConstantCase wider(4, {4}, 1, {2});
    // Dims that promise more values than the buffer holds.
    ConstantCase short_buffer(2, {1, 3, 1, 1});
    // The short buffer's dims [1, 3, 1, 1] ask for three values and it holds two. That is reported
    // as a model error, the other cases as layer errors.
    const Case cases[] = {
        {&five, KRNERR_LAYER_ERR, "Error: unsupported broadcast type"},
        {&index, KRNERR_LAYER_ERR, "Error: unsupported weight_input_index"},
        {&rank_one, KRNERR_LAYER_ERR, "Error: unsupported broadcast type"},
        {&wider, KRNERR_LAYER_ERR, "Error: operands could not be broadcast together with wrong shape"},
        {&short_buffer, KRNERR_MODEL_ERR, "Error: constant element count does not match its dims"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Status status = c.k->Run();
        EXPECT_EQ(status, c.code);
        EXPECT_EQ(status.message(), c.message);
        EXPECT_NE(c.k->log.find(c.message), std::string::npos) << c.k->log;
        // A refusal leaves the derived code at its unset value, so a code other than -1 means that
        // the shape step got that far.
        EXPECT_EQ(c.k->Derived()->input1_broadcast_type, -1);
    }

    // No input dims and no constant dims: an empty output, codes untouched.
    ConstantCase empty(1, {}, 1, {});
    ASSERT_EQ(empty.Run(), KRN_OK);
    EXPECT_TRUE(empty.Output().empty());
    EXPECT_TRUE(empty.Derived()->constant_dims.empty());
    EXPECT_EQ(empty.Derived()->input1_broadcast_type, -1);
    // As at every rank the count decides, not the shape a rewrite gave the
    // constant (an ncnn MemoryData's), which the accelerations do not read
    // either: one value is a scalar, more are refused.
    ConstantCase one(1, {}, 0, {});
    one.resource->constant_shape = {1, 1, 1};
    ASSERT_EQ(one.Run(), KRN_OK);
    EXPECT_TRUE(one.Output().empty());
    // ConstantDims has to agree with the shape step: it passes over the resource's [1, 1, 1] and
    // gives one value against a scalar no dims.
    EXPECT_TRUE(one.param->ConstantDims(*one.resource).empty());
    ConstantCase six(6, {}, 0, {});
    // 3 x 1 x 2 fits the six values exactly, yet the case is still refused, because the count is
    // what decides.
    six.resource->constant_shape = {3, 1, 2};
    const Status refused = six.Run();
    EXPECT_EQ(refused, KRNERR_LAYER_ERR);
    // Unlike the refusals in the table above, this status names the layer and the count itself.
    EXPECT_EQ(refused.message(), "Error: unsupported broadcast type (name: layer): 6 constant values against a scalar");
}

TEST(BroadcastLayerTest, ElementwiseAndComparisonLayersAlignAtTheLastDimension) {
    struct Case {
        LayerType type;
        std::vector<DimsVector> inputs;
        DimsVector output;  // empty: refused
    };
    // [3] is compared with the last dim. It fits [2, 3], but against [1, 3, 8, 8] it faces 8 and
    // is refused, although a stored constant of three values without dims would be matched to the
    // 3. Where broadcasts its three inputs together: [2, 3], [1, 3] and [2, 1] give [2, 3].
    const Case cases[] = {
        {LAYER_RELU, {{1, 3, 8, 8}}, {1, 3, 8, 8}},  {LAYER_SIGMOID, {{1, 3, 8, 8}, {1, 3, 1, 1}}, {1, 3, 8, 8}},
        {LAYER_SIGMOID, {{2, 3}, {3}}, {2, 3}},      {LAYER_SIGMOID, {{1, 3, 8, 8}, {3}}, {}},
        {LAYER_SIGMOID, {{2, 5}, {4, 3}}, {}},       {LAYER_EQUAL, {{2, 3}, {3}}, {2, 3}},
        {LAYER_LESS, {{2, 3}, {3}}, {2, 3}},         {LAYER_GREATER, {{1, 3, 4, 4}, {1, 3, 1, 1}}, {1, 3, 4, 4}},
        {LAYER_GREATER, {{2, 5}, {4, 3}}, {}},       {LAYER_WHERE, {{2, 3}, {1, 3}, {2, 1}}, {2, 3}},
        {LAYER_WHERE, {{2, 3}, {2, 3}, {4, 3}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.inputs));
        LayerHarness h(c.type);
        AddBlobs(h, c.inputs);
        ::testing::internal::CaptureStderr();
        Status status = h.InferShapes();
        ::testing::internal::GetCapturedStderr();
        if (c.output.empty()) {
            EXPECT_EQ(status, KRNERR_LAYER_ERR);
            EXPECT_EQ(status.message(), "Error: operands could not be broadcast together with wrong shape");
        } else {
            ASSERT_EQ(status, KRN_OK);
            EXPECT_EQ(h.output(0)->GetBlobDesc().dims, c.output);
        }
    }
}

// A one-operand kind computes from input 0 alone: more inputs compute alike
// while they broadcast to its dims, and are refused, naming the layer, where
// they would change them. Equal and Where read a fixed number of operands.
TEST(BroadcastLayerTest, OneOperandKindsAndFixedOperandCounts) {
    struct Case {
        LayerType type;
        std::vector<DimsVector> inputs;
        const char* message;  // null: accepted
    };
    // [2, 3] and [4, 2, 3] do broadcast, but the result is not the first input's dims, and that
    // alone causes the refusal. [4, 1] and [1, 4, 1] hold four values each, so the dims are
    // compared and not the count.
    const Case cases[] = {
        {LAYER_ABS, {{2, 3}, {1, 3}}, nullptr},
        {LAYER_ABS, {{2, 3}, {4, 2, 3}},
         "layer layer (Abs) computes from its first input alone: inputs of dims [2, 3] and [4, 2, 3] broadcast to "
         "[4, 2, 3], not to the first's"},
        // The same count, other dims: the packed and Metal devices read input
        // 0 by its own layout.
        {LAYER_SIGMOID, {{4, 1}, {1, 4, 1}},
         "layer layer (Sigmoid) computes from its first input alone: inputs of dims [4, 1] and [1, 4, 1] broadcast "
         "to [1, 4, 1], not to the first's"},
        {LAYER_EQUAL, {{2, 3}, {2, 3}, {2, 3}},
         "layer layer (Equal) reads the two operands it compares, and the node names 3 inputs"},
        {LAYER_WHERE, {{2, 3}, {2, 3}},
         "layer layer (Where) reads x, y and the condition, and the node names 2 inputs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.inputs));
        LayerHarness h(c.type);
        AddBlobs(h, c.inputs);
        ::testing::internal::CaptureStderr();
        const Status status = h.InferShapes();
        ::testing::internal::GetCapturedStderr();
        if (!c.message) {
            EXPECT_EQ(status, KRN_OK) << status.description();
            continue;
        }
        // The shapes here can broadcast, so the status is a parameter error and not the layer
        // error of a shape mismatch.
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), c.message);
    }
}

TEST(BroadcastLayerTest, ComparisonDataTypes) {
    struct Case {
        LayerType type;
        DataType input_type;
        // Two outputs tell a kind that sets the type of its first output alone from one that sets
        // both: Equal leaves output 1 float, while Less and Greater make both int8.
        DataType output0, output1;
    };
    const Case cases[] = {
        {LAYER_EQUAL, DATA_TYPE_FLOAT, DATA_TYPE_INT8, DATA_TYPE_FLOAT},
        {LAYER_LESS, DATA_TYPE_FLOAT, DATA_TYPE_INT8, DATA_TYPE_INT8},
        {LAYER_GREATER, DATA_TYPE_FLOAT, DATA_TYPE_INT8, DATA_TYPE_INT8},
        {LAYER_WHERE, DATA_TYPE_INT32, DATA_TYPE_INT32, DATA_TYPE_INT32},
        {LAYER_ADD, DATA_TYPE_HALF, DATA_TYPE_HALF, DATA_TYPE_HALF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        LayerHarness h(c.type, BroadcastParam());
        h.AddInput({2, 3}, c.input_type);
        h.AddInput({2, 3}, c.input_type);
        if (c.type == LAYER_WHERE) {
            // The third input is the condition. It is int8 beside int32 operands, so the int32
            // outputs show that the condition does not decide the type.
            h.AddInput({2, 3}, DATA_TYPE_INT8);
        }
        h.AddOutput();
        h.AddOutput();
        ASSERT_EQ(h.InferShapes(), KRN_OK);
        EXPECT_EQ(h.output(0)->GetBlobDesc().data_type, c.output0);
        EXPECT_EQ(h.output(1)->GetBlobDesc().data_type, c.output1);
    }
}

// A stored constant holds no scales: beside plain int8 data an int8 one is
// compared by value, and beside quantised data, which no kernel reads with a
// constant, it is refused when made (a comparison read a float one's bytes
// as int8).
TEST(BroadcastLayerTest, AStoredConstantBesideInt8Data) {
    struct Case {
        LayerType type;
        bool quantised;
        DataType stored;
        const char* refusal;
    };
    // The accepted pair is an int8 constant beside int8 data without scales. A float constant is
    // refused beside int8 data whether or not that data is quantised, so the first row's success
    // depends on the stored type.
    const Case cases[] = {
        {LAYER_GREATER, false, DATA_TYPE_INT8, nullptr},
        {LAYER_GREATER, true, DATA_TYPE_FLOAT, "blob input0 holds int8, its constant float"},
        {LAYER_ADD, true, DATA_TYPE_FLOAT, "blob input0 holds int8, its constant float"},
        {LAYER_GREATER, false, DATA_TYPE_FLOAT, "blob input0 holds int8, its constant float"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.quantised ? " of quantised data" : " of int8 data"));
        auto resource = std::make_shared<EltwiseLayerResource>();
        resource->constant = nimbo_test::BlobFactory::Buffer({1.0f}, c.stored);
        // The dims [1] are stored with the value, so the shape does not have to come from the
        // count.
        resource->constant.SetBufferDims({1});
        LayerHarness h(c.type, BroadcastParam(), resource);
        if (c.quantised) {
            // Both branches add the same dims and values. The scale of 0.5 is what makes this one
            // quantised.
            h.AddInt8Input({1, 2, 1, 3}, {-2, 0, 3, 1, 5, -1}, {0.5f});
        } else {
            h.AddInput({1, 2, 1, 3}, DATA_TYPE_INT8, {-2, 0, 3, 1, 5, -1});
        }
        h.AddOutput();
        // The refusal is due at Init, before a Reshape or Forward could read the constant.
        const Status status = h.Init();
        if (c.refusal) {
            EXPECT_EQ(status, KRNERR_PARAM_ERR);
            EXPECT_NE(status.message().find(c.refusal), std::string::npos) << status.description();
            continue;
        }
        ASSERT_EQ(status, KRN_OK) << status.description();
        ASSERT_EQ(h.Reshape(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        // Greater is strict: of -2, 0, 3, 1, 5 and -1, only 3 and 5 exceed the constant 1, and 1
        // itself gives 0.
        EXPECT_EQ(h.OutputValues(), (std::vector<float>{0, 0, 1, 0, 1, 0}));
    }
}

TEST(BroadcastLayerTest, TypeFilterNeedsPaddedDims) {
    // The filter writes its answer into this variable, and each call replaces the code the
    // previous one left.
    int type = -1;
    BroadCastTypeFilter({1, 3, 4, 4}, {1, 3, 1, 1}, type);
    EXPECT_EQ(type, 2);
    BroadCastTypeFilter({}, {}, type);
    EXPECT_EQ(type, 1);
    // 6 and 3 cannot broadcast, yet the filter gives a code. It sorts dims without checking them,
    // so compatibility has to be asked of SupportBroadcast first.
    BroadCastTypeFilter({6}, {3}, type);
    EXPECT_EQ(type, 6);
    // [4, 1] is read as [1, 4, 1], and at each dim one side is 1. In the next line [2] lines up
    // with the 3 of [2, 3], not with its 2, and fails.
    EXPECT_TRUE(SupportBroadcast({2, 1, 3}, {4, 1}));
    EXPECT_FALSE(SupportBroadcast({2, 3}, {2}));
    std::vector<int> a = {3}, b = {2, 1, 3};
    // The shorter list grows in place, with leading ones, to the rank of the longer one.
    EXPAND(a, b);
    EXPECT_EQ(a, (std::vector<int>{1, 1, 3}));
}

}  // namespace
}  // namespace krni
