/*
 * Checks the shape step of the matrix layers: MatMul, InnerProduct and the ONNX LSTM.
 * CalculateOutputDim is called directly first, then each layer is run through a LayerHarness that
 * takes a parameter record, an optional resource, inputs and outputs, and returns a Status from
 * InferShapes. Accepted cases compare the output dims, while refused ones compare the error code
 * and the message. Inputs and outputs have to be added before InferShapes is called. Where stderr
 * is captured, the capture is closed before the next one begins, since gtest allows one at a time.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/interpreter/layer_param/lstm_onnx_layer_param.h"
#include "krn/interpreter/layer_param/mat_mul_layer_param.h"
#include "krn/layer/mat_mul_layer.h"
#include "krn/utils/dims_vector_utils.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::BlobFactory;
using nimbo_test::LayerHarness;

// A one-dim operand acts as a row on the left or a column on the right, and the extent of 1 it
// stands for is dropped from the result: {4} x {4, 5} gives {5}, {3, 4} x {4} gives {3}, and {4} x
// {4} gives no dims at all.
TEST(MatrixLayerTest, CalculateOutputDim) {
    struct Case {
        DimsVector a;
        DimsVector b;
        DimsVector output;
        int code;
        // A piece of text to look for in the log, not the whole line.
        const char* log;  // null: no line
    };
    // The last two dims multiply and the dims before them broadcast from the right. For {2, 1, 3,
    // 4} x {5, 4, 6}, the batches {2, 1} and {5} give {2, 5}, and 3x4 times 4x6 gives 3x6, so the
    // output is {2, 5, 3, 6}.
    const Case cases[] = {
        {{2, 3, 4}, {4, 5}, {2, 3, 5}, KRN_OK, nullptr},
        {{4}, {4, 5}, {5}, KRN_OK, nullptr},
        {{3, 4}, {4}, {3}, KRN_OK, nullptr},
        {{4}, {4}, {}, KRN_OK, nullptr},
        {{3, 4}, {4, 5}, {3, 5}, KRN_OK, nullptr},
        {{3, 4}, {2, 4, 5}, {2, 3, 5}, KRN_OK, nullptr},
        {{4}, {2, 4, 5}, {2, 5}, KRN_OK, nullptr},
        {{2, 3, 4}, {4}, {2, 3}, KRN_OK, nullptr},
        {{2, 1, 3, 4}, {5, 4, 6}, {2, 5, 3, 6}, KRN_OK, nullptr},
        // A batch conflict keeps what was built and names both extents.
        {{2, 3, 4}, {3, 4, 5}, {2, 3, 5}, KRNERR_PARAM_ERR, "(matrix_a_dim=2, matrix_b_dim=3)"},
        // Inner-extent conflicts, two matrices included, give no dims.
        {{2, 3}, {4, 5}, {}, KRNERR_PARAM_ERR, "MatMul get wrong matrix_a or matrix_b\n"},
        {{2, 3, 4}, {5, 6}, {}, KRNERR_PARAM_ERR, "MatMul get wrong matrix_a or matrix_b\n"},
        {{}, {4}, {}, KRNERR_PARAM_ERR, "MatMul get wrong matrix_a or matrix_b\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.a) + " x " + ::testing::PrintToString(c.b));
        Status status;
        ::testing::internal::CaptureStderr();
        const DimsVector output = CalculateOutputDim(c.a, c.b, &status);
        const std::string log = ::testing::internal::GetCapturedStderr();
        // Compared for refused cases too, because a batch conflict still returns dims while an
        // inner-extent conflict returns none. Empty dims alone are no sign of failure either,
        // since {4} x {4} succeeds with them.
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(status, c.code);
        if (c.log) {
            // Both kinds of conflict carry this same status message; what tells them apart is the
            // log text checked next.
            EXPECT_EQ(status.message(), "MatMul has wrong shape of matrix_a or matrix_b");
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
    }
    // A null status is allowed.
    ::testing::internal::CaptureStderr();
    // The inner extents 3 and 4 conflict, so this takes the error path, where the status would be
    // written. The capture around it keeps the log out of the test output and is not compared.
    EXPECT_EQ(CalculateOutputDim({2, 3}, {4, 5}, nullptr), DimsVector{});
    ::testing::internal::GetCapturedStderr();
}

TEST(MatrixLayerTest, MatMulOperands) {
    auto weight = std::make_shared<MatMulLayerResource>();
    weight->weight = RawBuffer(4 * 8 * 4, DimsVector{4, 8});

    // weight_position says which operand the {4, 8} weight is. At 1 it is matrix b, so {1, 7, 4} x
    // {4, 8} gives {1, 7, 8}; at 0 it is matrix a, so {4, 8} x {3, 8, 2} gives {3, 4, 2}.
    for (int position : {0, 1}) {
        SCOPED_TRACE(position);
        auto param = std::make_shared<MatMulLayerParam>();
        param->weight_position = position;
        LayerHarness h(LAYER_MATMUL, param, weight);
        h.AddInput(position == 1 ? DimsVector{1, 7, 4} : DimsVector{3, 8, 2});
        h.AddOutput();
        ASSERT_EQ(h.InferShapes(), KRN_OK);
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, position == 1 ? (DimsVector{1, 7, 8}) : (DimsVector{3, 4, 2}));
        // The shape step also records the dims of both operands in the parameters the harness
        // returns here. The side that came from the resource must hold the weight's own dims,
        // although no input blob carried them.
        const auto* derived = h.AccParam<MatMulLayerParam>();
        ASSERT_NE(derived, nullptr);
        EXPECT_EQ(position == 1 ? derived->matrix_b_dims : derived->matrix_a_dims, (DimsVector{4, 8}));
    }

    // With two inputs and no resource, both operands come from the blobs and weight_position keeps
    // its default. The recorded dims must be those of the inputs as given, before broadcasting:
    // {2, 1, 3, 4} stays as it is although the output batch is {2, 5}.
    auto param = std::make_shared<MatMulLayerParam>();
    LayerHarness two(LAYER_MATMUL, param);
    two.AddInput({2, 1, 3, 4});
    two.AddInput({5, 4, 6});
    two.AddOutput();
    ASSERT_EQ(two.InferShapes(), KRN_OK);
    EXPECT_EQ(two.output(0)->GetBlobDesc().dims, (DimsVector{2, 5, 3, 6}));
    const auto* derived = two.AccParam<MatMulLayerParam>();
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(derived->matrix_a_dims, (DimsVector{2, 1, 3, 4}));
    EXPECT_EQ(derived->matrix_b_dims, (DimsVector{5, 4, 6}));
}

TEST(MatrixLayerTest, MatMulRefusals) {
    struct Case {
        const char* name;
        std::shared_ptr<LayerParam> param;
        int inputs;
        int code;
        const char* message;
    };
    auto at = [](int position) {
        auto param = std::make_shared<MatMulLayerParam>();
        param->weight_position = position;
        return param;
    };
    // The harness gets no resource in these cases, so a lone input with position 1 lacks its
    // weight and is refused with the same message as a missing record. In the last case the inner
    // extents agree at 4 and the batches 2 and 3 conflict, so the error comes from the dim
    // calculation.
    const Case cases[] = {
        {"no record", nullptr, 2, KRNERR_PARAM_ERR, "Error: param is nil"},
        {"one input, no weight", at(1), 1, KRNERR_PARAM_ERR, "Error: param is nil"},
        {"one input, no position", at(-1), 1, KRNERR_ILLEGAL_MODEL, "MatMul input size is error"},
        {"three inputs", at(1), 3, KRNERR_ILLEGAL_MODEL, "MatMul input size is error"},
        {"batch conflict", at(-1), 2, KRNERR_PARAM_ERR, "MatMul has wrong shape of matrix_a or matrix_b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerHarness h(LAYER_MATMUL, c.param);
        h.AddInput({2, 3, 4});
        // The first input is {2, 3, 4} and each further one is {3, 4, 5}, so the two-input cases
        // hold the batch conflict of 2 against 3. The missing record must be reported ahead of it.
        for (int i = 1; i < c.inputs; ++i) {
            h.AddInput({3, 4, 5});
        }
        h.AddOutput();
        ::testing::internal::CaptureStderr();
        Status status = h.InferShapes();
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.code);
        EXPECT_EQ(status.message(), c.message);
        // This is the one case whose log is compared; for the others the capture just keeps the
        // output quiet.
        if (std::string(c.name) == "batch conflict") {
            EXPECT_NE(log.find("MatMulLayer: code: 0x1000"), std::string::npos) << log;
        }
    }
}

TEST(MatrixLayerTest, InnerProduct) {
    struct Case {
        int axis;
        DimsVector output;
    };
    // The dims before the axis are kept and the rest fold into num_output: axis 3 on {2, 3, 4, 5}
    // gives {2, 3, 4, 10}. An axis equal to the rank folds nothing and appends the 10. A negative
    // axis does not count from the end, as -1 gives {10} like axis 0, not {2, 3, 4, 10}.
    const Case cases[] = {{1, {2, 10}}, {3, {2, 3, 4, 10}}, {4, {2, 3, 4, 5, 10}}, {0, {10}}, {-1, {10}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        auto param = std::make_shared<InnerProductLayerParam>();
        param->num_output = 10;
        param->axis = c.axis;
        LayerHarness h(LAYER_INNER_PRODUCT, param);
        h.AddInput({2, 3, 4, 5});
        h.AddOutput();
        ASSERT_EQ(h.InferShapes(), KRN_OK);
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, c.output);
    }

    auto param = std::make_shared<InnerProductLayerParam>();
    // The input has rank 4 and axis 4 is accepted above, so 5 is the first axis to be refused.
    param->axis = 5;
    LayerHarness h(LAYER_INNER_PRODUCT, param);
    h.AddInput({2, 3, 4, 5});
    h.AddOutput();
    ::testing::internal::CaptureStderr();
    Status status = h.InferShapes();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("axis above the input rank"), std::string::npos);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "InnerProductLayer layer: axis above the input rank");
}

// The weights fit one input length K (the dims after the batch): exactly
// outputs x K of them, and outputs biases when the layer has a bias.
TEST(MatrixLayerTest, InnerProductWeightCounts) {
    struct Case {
        size_t weights;
        DataType weight_type;
        size_t biases;
        int has_bias;
        const char* refusal;  // null: accepted
    };
    // The input {2, 3, 4, 5} with axis 1 has K = 3 * 4 * 5 = 60, so 10 outputs need 600 weights.
    // The count is of values, not bytes, so 600 half floats pass. Too many weights are refused
    // like too few, as 1200 shows. A has_bias flag without any bias values is accepted, and nine
    // biases are ignored when the flag is 0.
    const Case cases[] = {
        {600, DATA_TYPE_FLOAT, 10, 1, nullptr},
        {600, DATA_TYPE_HALF, 0, 1, nullptr},
        {600, DATA_TYPE_FLOAT, 9, 0, nullptr},
        {599, DATA_TYPE_FLOAT, 10, 1, "the weights hold 599 values where 10 outputs of input length 60 need 600"},
        {1200, DATA_TYPE_FLOAT, 10, 1, "the weights hold 1200 values where 10 outputs of input length 60 need 600"},
        {600, DATA_TYPE_FLOAT, 9, 1, "the bias holds 9 values for 10 outputs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.weights) + " " + std::to_string(c.biases));
        auto param = std::make_shared<InnerProductLayerParam>();
        param->num_output = 10;
        param->axis = 1;
        param->has_bias = c.has_bias;
        auto resource = std::make_shared<InnerProductLayerResource>();
        resource->weight_handle = BlobFactory::Buffer(std::vector<float>(c.weights, 0.5f), c.weight_type);
        // With a count of 0 the bias handle stays as the resource was constructed, which is the
        // case of a set flag without bias data.
        if (c.biases > 0) {
            resource->bias_handle = BlobFactory::Buffer(std::vector<float>(c.biases, 1.0f));
        }
        LayerHarness h(LAYER_INNER_PRODUCT, param, resource);
        h.AddInput({2, 3, 4, 5});
        h.AddOutput();
        ::testing::internal::CaptureStderr();
        const Status status = h.InferShapes();
        ::testing::internal::GetCapturedStderr();
        if (!c.refusal) {
            EXPECT_EQ(status, KRN_OK) << status.description();
            continue;
        }
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), std::string("InnerProductLayer layer: ") + c.refusal);
    }
}

// X [T, N, I...] and the weights the ONNX LSTM reads for it: W [D, 4H, I],
// R [D, 4H, H], B [D, 8H], and with six inputs the initial states [D, N, H].
void AddLstmInputs(LayerHarness& h, const DimsVector& x, int directions, int hidden, int inputs = 4) {
    // The product of the dims from index 2 on: 64 for {10, 1, 64}. Trailing dims of a higher-rank
    // X are folded into one feature count.
    const int features = DimsVectorUtils::Count(x, 2);
    h.AddInput(x);
    h.AddInput({directions, 4 * hidden, features});
    h.AddInput({directions, 4 * hidden, hidden});
    h.AddInput({directions, 8 * hidden});
    // Input 4 is the initial hidden state and input 5 the initial cell state, both sized by the
    // batch x[1]. Passing 5 adds just the hidden state, so that a caller can append a cell state
    // of its own.
    for (int i = 4; i < inputs; ++i) {
        h.AddInput({directions, x[1], hidden});
    }
}

TEST(MatrixLayerTest, LSTM) {
    // Y and, where the node names them, the final states, which ONNX makes
    // optional.
    for (int outputs : {1, 2, 3}) {
        SCOPED_TRACE(outputs);
        auto param = std::make_shared<LSTMONNXLayerParam>();
        param->hidden_size = 128;
        // Direction 2 runs both ways, so Y is 2 * 128 = 256 wide, while each final state keeps the
        // directions as a leading dim: {2, 1, 128}.
        param->direction = 2;
        LayerHarness h(LAYER_LSTMONNX, param);
        AddLstmInputs(h, {10, 1, 64}, 2, 128);
        for (int i = 0; i < outputs; ++i) {
            h.AddOutput();
        }
        ASSERT_EQ(h.InferShapes(), KRN_OK);
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{10, 1, 256}));
        for (int i = 1; i < outputs; ++i) {
            EXPECT_EQ(h.output(i)->GetBlobDesc().dims, (DimsVector{2, 1, 128}));
        }
    }

    // The direction is left at its default, which gives one direction: Y is 16 wide and the states
    // lead with 1. All six inputs are present here, so the initial states have to pass the checks
    // as well.
    auto forward = std::make_shared<LSTMONNXLayerParam>();
    forward->hidden_size = 16;
    LayerHarness h(LAYER_LSTMONNX, forward);
    AddLstmInputs(h, {5, 2, 8}, 1, 16, 6);
    h.AddOutput();
    h.AddOutput();
    h.AddOutput();
    ASSERT_EQ(h.InferShapes(), KRN_OK);
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{5, 2, 16}));
    EXPECT_EQ(h.output(2)->GetBlobDesc().dims, (DimsVector{1, 2, 16}));

    // No record, an input without a batch dim, a width beyond the int range,
    // and a direction no device reads weights for.
    auto huge = std::make_shared<LSTMONNXLayerParam>();
    // Doubled for the two directions, 2^30 becomes 2^31, one more than the largest 32-bit int, so
    // the output width cannot be stored as a dim.
    huge->hidden_size = 1 << 30;
    huge->direction = 2;
    auto sideways = std::make_shared<LSTMONNXLayerParam>();
    sideways->hidden_size = 16;
    sideways->direction = 3;
    // Each record is matched by index with the message below, so the two arrays have to stay in
    // the same order.
    const std::shared_ptr<LayerParam> records[] = {nullptr, std::make_shared<LSTMONNXLayerParam>(), huge, sideways};
    const char* const messages[] = {"Error: param is nil", "LSTMONNXLayer layer: input has too few dims",
                                    "LSTMONNXLayer layer: a size outside the int range",
                                    "LSTMONNXLayer layer: direction 3 is not supported (0 forward, 1 reverse, 2 both)"};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        LayerHarness bad(LAYER_LSTMONNX, records[i]);
        // The one-dim input is what the second record is refused for; the last two need a valid X
        // to get as far as their own fault. No W, R or B is added, so these refusals must come
        // before the one for missing weight inputs.
        bad.AddInput(i >= 2 ? DimsVector{5, 1, 8} : DimsVector{5});
        bad.AddOutput();
        ::testing::internal::CaptureStderr();
        Status status = bad.InferShapes();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), messages[i]);
    }
}

// What no device runs is refused by the shape step, naming the layer: the
// weights are inputs, and each must hold what the record and X read.
TEST(MatrixLayerTest, LSTMRefusesWeightsTheRecordDoesNotRead) {
    struct Case {
        const char* name;
        int hidden;
        // Each case builds its own inputs on the harness, because their number and dims are what
        // it varies.
        std::function<void(LayerHarness&)> inputs;
        std::string reason;
    };
    // With one direction, hidden size 4, 3 features and batch 2, W needs 4 * 4 * 3 = 48 values and
    // {1, 16, 2} holds 32. B needs 8 * 4 = 32 and {1, 16} holds half. The cell state needs 2 * 4 =
    // 8 and {1, 1, 4} holds 4. The hidden size 0 case builds its weights for size 1, so that no
    // input has an empty dim.
    const Case cases[] = {
        {"three inputs", 4,
         [](LayerHarness& h) {
             h.AddInput({5, 2, 3});
             h.AddInput({1, 16, 3});
             h.AddInput({1, 16, 4});
         },
         "it reads X, W, R and B, and has 3 inputs"},
        {"hidden size 0", 0, [](LayerHarness& h) { AddLstmInputs(h, {5, 2, 3}, 1, 1); },
         "hidden size 0 is below 1"},
        {"W of another width", 4,
         [](LayerHarness& h) {
             h.AddInput({5, 2, 3});
             h.AddInput({1, 16, 2});
             h.AddInput({1, 16, 4});
             h.AddInput({1, 32});
         },
         "W (input 1) of dims [1, 16, 2] does not hold the 48 values that 1 direction of hidden size 4 over 3 "
         "features read"},
        {"B of one half", 4,
         [](LayerHarness& h) {
             h.AddInput({5, 2, 3});
             h.AddInput({1, 16, 3});
             h.AddInput({1, 16, 4});
             h.AddInput({1, 16});
         },
         "B (input 3) of dims [1, 16] does not hold the 32 values that 1 direction of hidden size 4 over 3 features "
         "read"},
        {"a cell state of another batch", 4,
         [](LayerHarness& h) {
             AddLstmInputs(h, {5, 2, 3}, 1, 4, 5);
             h.AddInput({1, 1, 4});
         },
         "the initial cell state (input 5) of dims [1, 1, 4] does not hold the 8 values that 1 direction of hidden "
         "size 4 over 3 features read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto param = std::make_shared<LSTMONNXLayerParam>();
        param->hidden_size = c.hidden;
        LayerHarness h(LAYER_LSTMONNX, param);
        c.inputs(h);
        h.AddOutput();
        ::testing::internal::CaptureStderr();
        const Status status = h.InferShapes();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), "LSTMONNXLayer layer: " + c.reason);
    }
}

}  // namespace
}  // namespace krni
