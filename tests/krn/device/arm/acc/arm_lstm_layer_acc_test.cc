/*
 * Checks the ARM LSTM against a reference that follows the operator's equations in double, against
 * one step worked out by hand, and against the CPU device. An LstmCase holds the shapes and
 * tensors of a run: Fill draws the values, AddTo hands them to a harness in the layer's input
 * order, and LstmByDefinition computes the three expected outputs from the same tensors. Tests
 * that need wrong shapes, or new shapes after Init, build their blobs directly. The tensors must
 * be filled before either AddTo or the reference uses them.
 */
#include "krn/device/arm/acc/arm_lstm_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/abstract_device.h"
#include "krn/core/context.h"
#include "krn/interpreter/layer_param/lstm_onnx_layer_param.h"
#include "support/arm_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::BlobFactory;
using nimbo_test::LayerHarness;

// Direction 0 runs forward, 1 in reverse and 2 both ways; the refusal cases expect other values to
// be turned down.
std::shared_ptr<LSTMONNXLayerParam> LstmParam(int hidden, int direction, float clip = 0.0f) {
    auto param = std::make_shared<LSTMONNXLayerParam>();
    param->hidden_size = hidden;
    param->direction = direction;
    param->clip_threshold = clip;
    return param;
}

// The tensors of one LSTM run with 0, 1 (hidden only) or 2 initial states.
struct LstmCase {
    // Sets the shapes only and leaves the tensors empty until Fill or the test assigns them. All
    // six arguments are ints, so a swapped pair still compiles.
    LstmCase(int s, int n, int i, int hn, int dir, int st)
        : steps(s), batch(n), input(i), hidden(hn), direction(dir), states(st) {}

    int steps, batch, input, hidden, direction;
    int states;
    std::vector<float> x, w, r, b, h0, c0;

    // Reverse alone is still one direction; only direction 2 doubles the weights, states and
    // outputs.
    int dirs() const { return direction == 2 ? 2 : 1; }
    // Each tensor gets its own seed, from seed to seed + 5, so none repeats another and a case is
    // the same on each run. With one state c0 is filled too, though AddTo does not pass it on.
    void Fill(uint32_t seed) {
        const int d = dirs();
        x = nimbo_test::RandomFloats(size_t(steps) * batch * input, seed);
        w = nimbo_test::RandomFloats(size_t(d) * 4 * hidden * input, seed + 1, -0.6f, 0.6f);
        r = nimbo_test::RandomFloats(size_t(d) * 4 * hidden * hidden, seed + 2, -0.6f, 0.6f);
        b = nimbo_test::RandomFloats(size_t(d) * 8 * hidden, seed + 3, -0.3f, 0.3f);
        if (states) {
            h0 = nimbo_test::RandomFloats(size_t(d) * batch * hidden, seed + 4);
            c0 = nimbo_test::RandomFloats(size_t(d) * batch * hidden, seed + 5);
        }
    }
    // The layer tells its inputs apart by position, so the order x, w, r, b, h0, c0 is fixed and a
    // case has 4 + states inputs. The outputs follow as Y, Y_h and Y_c.
    void AddTo(LayerHarness& h) const {
        const int d = dirs();
        h.AddInput({steps, batch, input}, DATA_TYPE_FLOAT, x);
        h.AddInput({d, 4 * hidden, input}, DATA_TYPE_FLOAT, w);
        h.AddInput({d, 4 * hidden, hidden}, DATA_TYPE_FLOAT, r);
        h.AddInput({d, 8 * hidden}, DATA_TYPE_FLOAT, b);
        if (states >= 1) h.AddInput({d, batch, hidden}, DATA_TYPE_FLOAT, h0);
        if (states >= 2) h.AddInput({d, batch, hidden}, DATA_TYPE_FLOAT, c0);
        for (int i = 0; i < 3; ++i) h.AddOutput();
    }
};

double LstmSigmoidRef(double v) {
    return 1.0 / (1.0 + std::exp(-v));
}

// The ONNX operator in double, gates i, o, f, c: outputs Y, Y_h, Y_c. A
// hidden state without a cell state is not used.
std::vector<std::vector<double>> LstmByDefinition(const LstmCase& k) {
    const int d = k.dirs(), hn = k.hidden;
    std::vector<double> y(size_t(k.steps) * k.batch * d * hn), yh(size_t(d) * k.batch * hn), yc(yh.size());
    for (int dir = 0; dir < d; ++dir) {
        // Direction 1 has a single pass, dir 0, which runs backwards; for direction 2 only the
        // second pass does.
        const bool reverse = k.direction == 1 || dir == 1;
        for (int n = 0; n < k.batch; ++n) {
            // The states start at 0 for each batch entry and direction, and stay so unless both
            // initial states were given.
            std::vector<double> h(hn), c(hn);
            for (int j = 0; j < hn && k.states == 2; ++j) {
                h[j] = k.h0[(size_t(dir) * k.batch + n) * hn + j];
                c[j] = k.c0[(size_t(dir) * k.batch + n) * hn + j];
            }
            for (int s = 0; s < k.steps; ++s) {
                // A reverse pass over 3 steps reads t = 2, 1, 0. Its results are stored at t as
                // well, so Y stays in input order, while the final state is the one reached at t =
                // 0.
                const int t = reverse ? k.steps - 1 - s : s;
                std::vector<double> gate(4 * size_t(hn));
                // All gate rows are computed from the previous h before any state changes.
                // Updating h inside this loop would feed new values into later rows.
                for (int row = 0; row < 4 * hn; ++row) {
                    // The bias has two halves of 4 * hn, one for the input and one for the
                    // recurrence, and they add up. With hn = 2, row 6 takes b[6] + b[14].
                    double v = k.b[size_t(dir) * 8 * hn + row] + k.b[size_t(dir) * 8 * hn + 4 * hn + row];
                    for (int i = 0; i < k.input; ++i) {
                        v += double(k.w[(size_t(dir) * 4 * hn + row) * k.input + i]) *
                             k.x[(size_t(t) * k.batch + n) * k.input + i];
                    }
                    for (int j = 0; j < hn; ++j) v += double(k.r[(size_t(dir) * 4 * hn + row) * hn + j]) * h[j];
                    gate[row] = v;
                }
                for (int j = 0; j < hn; ++j) {
                    // The cell comes first because h is taken from the new cell, not the old one.
                    c[j] = LstmSigmoidRef(gate[2 * hn + j]) * c[j] +
                           LstmSigmoidRef(gate[j]) * std::tanh(gate[3 * hn + j]);
                    h[j] = LstmSigmoidRef(gate[hn + j]) * std::tanh(c[j]);
                    // Y keeps the directions side by side within each batch entry, in the order
                    // steps, batch, direction, unit. With batch 1, two directions and hn = 2, the
                    // second direction at t = 1 starts at ((1 * 1 + 0) * 2 + 1) * 2 = 6.
                    y[((size_t(t) * k.batch + n) * d + dir) * hn + j] = h[j];
                }
            }
            // Unlike Y, the final states put the direction before the batch, the same order as h0
            // and c0.
            for (int j = 0; j < hn; ++j) {
                yh[(size_t(dir) * k.batch + n) * hn + j] = h[j];
                yc[(size_t(dir) * k.batch + n) * hn + j] = c[j];
            }
        }
    }
    return {y, yh, yc};
}

TEST(ArmLstmTest, EqualsTheOperatorDefinition) {
    // Forward, reverse and both; B x Hn = 6 leaves a partial group of units;
    // five inputs start from zero states; a clip threshold limits nothing.
    const struct {
        int steps, batch, input, hidden, direction, inputs;
    } cases[] = {
        {3, 2, 5, 3, 0, 6}, {4, 3, 2, 2, 1, 6}, {3, 1, 4, 2, 2, 6}, {2, 2, 3, 5, 2, 4}, {5, 1, 3, 4, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << " hidden " << c.hidden << " inputs "
                                        << c.inputs);
        // The four inputs x, w, r and b are always there, so the rest is the number of states: 6
        // gives two, 5 the hidden state alone and 4 none.
        LstmCase k{c.steps, c.batch, c.input, c.hidden, c.direction, c.inputs - 4};
        k.Fill(static_cast<uint32_t>(11 * c.hidden + c.direction));
        // The threshold of 0.01 is far below many of the values in the run, yet the reference does
        // no clipping, so a layer that applied it would miss the tolerance.
        ArmLayerHarness h(LAYER_LSTMONNX, LstmParam(c.hidden, c.direction, 0.01f));
        k.AddTo(h);
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        const auto expected = LstmByDefinition(k);
        for (size_t o = 0; o < 3; ++o) {
            const std::vector<float> out = h.OutputValues(o);
            // The sizes must agree before the loop below, which indexes the expected values by the
            // output's length.
            ASSERT_EQ(out.size(), expected[o].size()) << o;
            for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], expected[o][i], 2e-6) << o << " " << i;
        }
    }
}

TEST(ArmLstmTest, GateOrderInputOutputForgetCell) {
    // All weights 0; biases make i, o, f 0 (sigmoid 0.5) and the cell candidate large.
    LstmCase k{1, 1, 2, 2, 0, 2};
    // With all weights 0 neither x nor h0 reaches a gate, so only the biases and c0 decide the
    // result.
    k.x = {1, -1};
    k.w.assign(16, 0.0f);
    k.r.assign(16, 0.0f);
    k.b.assign(16, 0.0f);
    // Rows 6 and 7 are the cell candidate's, 3 * hidden + j for hidden = 2. Were the gates in
    // another order, the 20 would open a sigmoid gate instead and the candidate would be 0.
    k.b[6] = k.b[7] = 20.0f;
    k.h0 = {0.3f, -0.2f};
    k.c0 = {0.8f, -0.4f};
    ArmLayerHarness h(LAYER_LSTMONNX, LstmParam(2, 0));
    k.AddTo(h);
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    for (int j = 0; j < 2; ++j) {
        // For unit 0 the cell is 0.5 * 0.8 + 0.5 * 1 = 0.9 and for unit 1 it is 0.5 * -0.4 + 0.5 *
        // 1 = 0.3, since tanh(20) is 1 within the tolerance.
        const double c = 0.5 * k.c0[j] + 0.5 * std::tanh(20.0);
        EXPECT_NEAR(h.OutputValues(2)[j], c, 1e-6);
        EXPECT_NEAR(h.OutputValues(1)[j], 0.5 * std::tanh(c), 1e-6);
        // With a single forward step, Y holds the same values as Y_h.
        EXPECT_NEAR(h.OutputValues(0)[j], 0.5 * std::tanh(c), 1e-6);
    }
}

TEST(ArmLstmTest, Refusals) {
    // Hidden size 2 and one direction make 8 the whole number of W rows. Each case below departs
    // from this valid run in its parameter, its W rows or the type of x.
    LstmCase k{2, 1, 3, 2, 0, 0};
    k.Fill(3);
    const struct {
        std::shared_ptr<LayerParam> param;
        int w_rows;  // rows of W given, 4 * hidden when whole
        DataType x_type;
        int code;
        std::string message;
    } cases[] = {
        {LstmParam(2, 3), 8, DATA_TYPE_FLOAT, KRNERR_PARAM_ERR, "LSTMONNX has invalid direction param"},
        {LstmParam(2, -1), 8, DATA_TYPE_FLOAT, KRNERR_PARAM_ERR, "LSTMONNX has invalid direction param"},
        {std::make_shared<LayerParam>(), 8, DATA_TYPE_FLOAT, KRNERR_PARAM_ERR, "Error: param is nil"},
        {LstmParam(0, 0), 8, DATA_TYPE_FLOAT, KRNERR_PARAM_ERR, "Error: LSTMONNX weights do not match hidden_size"},
        {LstmParam(2, 0), 7, DATA_TYPE_FLOAT, KRNERR_PARAM_ERR, "Error: LSTMONNX weights do not match hidden_size"},
        // Two directions need twice the weights.
        {LstmParam(2, 2), 8, DATA_TYPE_FLOAT, KRNERR_PARAM_ERR, "Error: LSTMONNX weights do not match hidden_size"},
        {LstmParam(2, 0), 8, DATA_TYPE_INT8, KRNERR_LAYER_ERR, "ARM LSTM not support data type"},
        {LstmParam(2, 0), 8, DATA_TYPE_HALF, KRNERR_LAYER_ERR, "ARM LSTM not support data type"},
    };
    for (const auto& c : cases) {
        BlobFactory blobs;
        const auto plain = [&](const DimsVector& dims, const std::vector<float>& values,
                               DataType type = DATA_TYPE_FLOAT) {
            return nimbo_test::MakeArmBlob(blobs, dims, DATA_FORMAT_NCHW, type, values);
        };
        std::vector<Blob*> inputs = {plain({2, 1, 3}, k.x, c.x_type), plain({1, c.w_rows, 3}, k.w),
                                     plain({1, 8, 2}, k.r), plain({1, 16}, k.b)};
        std::vector<Blob*> outputs = {plain({2, 1, 2}, {}), plain({1, 1, 2}, {}), plain({1, 1, 2}, {})};
        const Status status = nimbo_test::RunAcc(LAYER_LSTMONNX, c.param.get(), nullptr, inputs, outputs, DEVICE_ARM);
        EXPECT_EQ(static_cast<int>(status), c.code) << c.message;
        EXPECT_EQ(status.message(), c.message);
    }
    BlobFactory blobs;
    // Three inputs are one short of the required four. Next, x stands in all four places with no
    // outputs given: the message is about the outputs, so their number is checked before the
    // weights' shapes.
    Blob* x = nimbo_test::MakeArmBlob(blobs, {2, 1, 3}, DATA_FORMAT_NCHW, DATA_TYPE_FLOAT, k.x);
    Blob* y = nimbo_test::MakeArmBlob(blobs, {2, 1, 2}, DATA_FORMAT_NCHW);
    auto param = LstmParam(2, 0);
    EXPECT_EQ(nimbo_test::RunAcc(LAYER_LSTMONNX, param.get(), nullptr, {x, x, x}, {y, y, y}, DEVICE_ARM).message(),
              "LSTM has invalid inputs");
    EXPECT_EQ(nimbo_test::RunAcc(LAYER_LSTMONNX, param.get(), nullptr, {x, x, x, x}, {}, DEVICE_ARM).message(),
              "LSTM has invalid outputs");
}

TEST(ArmLstmTest, LaterForwardsTakeNewSequenceLengthsAndBatches) {
    LstmCase first(2, 1, 3, 2, 0, 0), later(3, 2, 3, 2, 0, 0);
    first.Fill(8);
    later.Fill(9);
    // The weights stay those given at Init, so the reference for the later run has to use them
    // too; only x differs.
    later.w = first.w;
    later.r = first.r;
    later.b = first.b;
    BlobFactory blobs;
    const auto plain = [&](const DimsVector& dims, const std::vector<float>& values) {
        return nimbo_test::MakeArmBlob(blobs, dims, DATA_FORMAT_NCHW, DATA_TYPE_FLOAT, values);
    };
    Blob* w = plain({1, 8, 3}, first.w);
    Blob* r = plain({1, 8, 2}, first.r);
    Blob* b = plain({1, 16}, first.b);
    AbstractDevice* device = GetDevice(DEVICE_ARM);
    // The context is declared before the acceleration and so is destroyed after it.
    std::unique_ptr<Context> context(device->CreateContext(0));
    std::unique_ptr<AbstractLayerAcc> acc(device->CreateLayerAcc(LAYER_LSTMONNX));
    auto param = LstmParam(2, 0);
    ASSERT_EQ(acc->Init(context.get(), param.get(), nullptr,
                        {plain({2, 1, 3}, first.x), w, r, b},
                        {plain({2, 1, 2}, {}), plain({1, 1, 2}, {}), plain({1, 1, 2}, {})}),
              KRN_OK);
    const std::vector<Blob*> outputs = {plain({3, 2, 2}, {}), plain({1, 2, 2}, {}), plain({1, 2, 2}, {})};
    // Forward comes straight after Init, with no Reshape between. The run grows from 2 steps and
    // batch 1 to 3 steps and batch 2, so the state goes from 2 to 4 values, and buffers sized only
    // at Init would be too small.
    ASSERT_EQ(acc->Forward({plain({3, 2, 3}, later.x), w, r, b}, outputs), KRN_OK);
    const auto expected = LstmByDefinition(later);
    for (size_t o = 0; o < 3; ++o) {
        const std::vector<float> out = nimbo_test::ArmBlobValues(outputs[o]);
        ASSERT_EQ(out.size(), expected[o].size()) << o;
        for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], expected[o][i], 2e-6) << o << " " << i;
    }
}

TEST(ArmLstmTest, MatchesTheCpuDevice) {
    // Here the last number is the count of initial states itself, not of inputs. The fourth case
    // has one unit, one step and both directions with a hidden state alone; the last has 13 units,
    // which leaves one over after groups of four.
    const struct {
        int steps, batch, input, hidden, direction, states;
    } cases[] = {
        {4, 2, 5, 3, 0, 2}, {3, 3, 7, 2, 1, 0}, {5, 2, 4, 5, 2, 2}, {1, 1, 1, 1, 2, 1}, {6, 1, 9, 13, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << " hidden " << c.hidden);
        LstmCase k{c.steps, c.batch, c.input, c.hidden, c.direction, c.states};
        k.Fill(static_cast<uint32_t>(c.steps * 7 + c.hidden));
        // The clip threshold keeps its default of 0. The lambda only reads k, so one filled case
        // can serve more than one harness.
        nimbo_test::ExpectArmMatchesNaive(LAYER_LSTMONNX, LstmParam(c.hidden, c.direction),
                                          [&](LayerHarness& h) { k.AddTo(h); });
    }
}

}  // namespace
}  // namespace krni
