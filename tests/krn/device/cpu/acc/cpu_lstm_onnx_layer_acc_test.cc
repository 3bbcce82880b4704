/*
 * Tests the CPU kernel of an LSTM layer against closed forms, a plain recurrence and its own
 * results in related setups. The Lstm struct holds sizes and weights; a test may overwrite its
 * fields before calling Run, which builds fresh blobs each time and returns the status along with
 * all three outputs. Comparisons between runs are exact, those against the written-out recurrence
 * have a tolerance. Weight blocks are indexed by direction first, then gate, then unit, and the
 * tests rely on that order when they slice or index them.
 */
#include "krn/device/cpu/acc/cpu_lstm_onnx_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "krn/interpreter/layer_param/lstm_onnx_layer_param.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::Wave;

using nimbo_test::BlobFactory;
using nimbo_test::RunAcc;

// One LSTM problem; weights of every direction, gate blocks i, o, f, c.
struct Lstm {
    // X is t x b x i, and each state is D() x b x h. Direction 0 runs forward, 1 in reverse and 2
    // both ways.
    int t, b, i, h, direction;
    std::vector<float> x, w, r, bias;
    // Applies to W, R and B; X and the states stay float in Run.
    DataType weight_type = DATA_TYPE_FLOAT;
    int hidden_param     = 0;  // the record's hidden size when not 0
    int D() const { return direction == 2 ? 2 : 1; }

    // Each direction has four gate blocks in W and R, and eight in the bias: four for W followed
    // by four for R. The vectors are sized here once, so a later change of the direction does not
    // resize them.
    Lstm(int t_, int b_, int i_, int h_, int direction_) : t(t_), b(b_), i(i_), h(h_), direction(direction_) {
        x    = Wave(t * b * i, 1.0f);
        w    = Wave(D() * 4 * h * i, 0.4f);
        r    = Wave(D() * 4 * h * h, 0.3f);
        bias = Wave(D() * 8 * h, 0.1f);
    }
    // Runs with `inputs` of X, W, R, B, h0, c0; returns Y, Y_h, Y_c.
    Status Run(size_t inputs, const std::vector<float>& h0, const std::vector<float>& c0,
               std::vector<std::vector<float>>* results) {
        LSTMONNXLayerParam param;
        // The blobs below keep using h, so setting hidden_param makes the record disagree with the
        // weights.
        param.hidden_size = hidden_param ? hidden_param : h;
        param.direction   = direction;
        BlobFactory blobs;
        std::vector<Blob*> in = {blobs.Make({t, b, i}, DATA_TYPE_FLOAT, x),
                                 blobs.Make({D(), 4 * h, i}, weight_type, w),
                                 blobs.Make({D(), 4 * h, h}, weight_type, r),
                                 blobs.Make({D(), 8 * h}, weight_type, bias),
                                 blobs.Make({D(), b, h}, DATA_TYPE_FLOAT, h0),
                                 blobs.Make({D(), b, h}, DATA_TYPE_FLOAT, c0)};
        // All six blobs are built and the tail is cut off, so tests pass empty vectors for states
        // that are dropped here.
        in.resize(inputs);
        std::vector<Blob*> out = {blobs.Make({t, b, D() * h}), blobs.Make({D(), b, h}), blobs.Make({D(), b, h})};
        const Status status = RunAcc(LAYER_LSTMONNX, &param, nullptr, in, out);
        // The outputs are read back after a failure too, so the status has to be looked at before
        // the results.
        results->clear();
        for (Blob* blob : out) results->push_back(BlobFactory::Values(blob));
        return status;
    }
};

// With all weights zero each gate is sigmoid(0) = 0.5 and the candidate is tanh(0) = 0. The cell
// therefore becomes 0.5 * 0 + 0.5 * c at each step, going from 2 to 1, 0.5 and 0.25, and the
// output is half of tanh(c).
TEST(CpuLSTMONNXLayerAccTest, ZeroWeightsHalveTheCell) {
    Lstm lstm(3, 1, 1, 1, 0);
    lstm.w    = {0, 0, 0, 0};
    lstm.r    = {0, 0, 0, 0};
    lstm.bias = std::vector<float>(8, 0.0f);
    std::vector<std::vector<float>> out;
    ASSERT_EQ(lstm.Run(6, {0.0f}, {2.0f}, &out), KRN_OK);
    for (int s = 0; s < 3; ++s) {
        const float c = 2.0f / (2 << s);  // 1, 0.5, 0.25
        EXPECT_FLOAT_EQ(out[0][s], std::tanh(c) * 0.5f) << s;
    }
    EXPECT_FLOAT_EQ(out[2][0], 0.25f);
}

// Recomputes two steps for a batch of two with three inputs and two units, in double, and compares
// each step's output and the final cells.
TEST(CpuLSTMONNXLayerAccTest, ForwardMatchesDirectRecurrence) {
    Lstm lstm(2, 2, 3, 2, 0);
    const std::vector<float> h0 = Wave(4, 0.5f), c0 = Wave(4, -0.5f);
    std::vector<std::vector<float>> out;
    ASSERT_EQ(lstm.Run(6, h0, c0, &out), KRN_OK);
    const auto sigmoid = [](double v) { return 1.0 / (1.0 + std::exp(-v)); };
    std::vector<double> h(h0.begin(), h0.end()), c(c0.begin(), c0.end());
    for (int t = 0; t < 2; ++t) {
        // The new states are collected apart, because both units of a batch entry still need the h
        // of the previous step. The cells can be updated in place, since each is read by its own
        // unit alone.
        std::vector<double> next_h = h;
        for (int n = 0; n < 2; ++n) {
            for (int u = 0; u < 2; ++u) {
                double g[4];
                for (int k = 0; k < 4; ++k) {
                    // Block k of the bias belongs to W and block 4 + k to R; both are added to the
                    // same gate.
                    g[k] = lstm.bias[k * 2 + u] + lstm.bias[(4 + k) * 2 + u];
                    for (int j = 0; j < 3; ++j) g[k] += lstm.w[(k * 2 + u) * 3 + j] * lstm.x[(t * 2 + n) * 3 + j];
                    for (int j = 0; j < 2; ++j) g[k] += lstm.r[(k * 2 + u) * 2 + j] * h[n * 2 + j];
                }
                double& cell = c[n * 2 + u];
                // Here g[0] is the input gate, g[1] the output gate, g[2] the forget gate and g[3]
                // the candidate, in the order of the weight blocks.
                cell = std::tanh(g[3]) * sigmoid(g[0]) + sigmoid(g[2]) * cell;
                next_h[n * 2 + u] = std::tanh(cell) * sigmoid(g[1]);
                EXPECT_NEAR(out[0][(t * 2 + n) * 2 + u], next_h[n * 2 + u], 1e-5);
            }
        }
        h = next_h;
    }
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[2][k], c[k], 1e-5);
}

// Compares pairs of runs that must agree bit for bit: missing states with zero states, half
// weights with float weights, and reverse with forward on reversed steps.
TEST(CpuLSTMONNXLayerAccTest, StatesDirectionsAndHalfWeights) {
    Lstm lstm(3, 2, 2, 3, 0);
    const std::vector<float> zeros(6, 0.0f), h0 = Wave(6, 0.8f);
    std::vector<std::vector<float>> four, five, six_zero, half;
    ASSERT_EQ(lstm.Run(4, {}, {}, &four), KRN_OK);
    ASSERT_EQ(lstm.Run(5, h0, {}, &five), KRN_OK);  // a fifth input alone is not used
    ASSERT_EQ(lstm.Run(6, zeros, zeros, &six_zero), KRN_OK);
    EXPECT_EQ(four, five);
    EXPECT_EQ(four, six_zero);

    // Weights a half can hold exactly give the float result.
    for (auto* v : {&lstm.w, &lstm.r, &lstm.bias})
        for (float& e : *v) e = std::round(e * 64) / 64;
    // After rounding, the weights are multiples of 1/64, which a half with its 11 significant bits
    // holds exactly up to 32.
    std::vector<std::vector<float>> exact;
    ASSERT_EQ(lstm.Run(4, {}, {}, &exact), KRN_OK);
    lstm.weight_type = DATA_TYPE_HALF;
    ASSERT_EQ(lstm.Run(4, {}, {}, &half), KRN_OK);
    EXPECT_EQ(half, exact);
    // Put back before the copy below, so that both direction runs use float weights.
    lstm.weight_type = DATA_TYPE_FLOAT;

    // Reverse on x is forward on x with the steps reversed, rows written back to front.
    Lstm reversed = lstm;
    reversed.direction = 1;
    std::vector<std::vector<float>> rev, fwd;
    ASSERT_EQ(reversed.Run(4, {}, {}, &rev), KRN_OK);
    // One step of x is 2 batch entries times 2 inputs, so four values move at a time; step 0 of
    // lstm.x receives step 2.
    for (int s = 0; s < 3; ++s)
        std::copy(reversed.x.begin() + (2 - s) * 4, reversed.x.begin() + (3 - s) * 4, lstm.x.begin() + s * 4);
    ASSERT_EQ(lstm.Run(4, {}, {}, &fwd), KRN_OK);
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 6; ++k) EXPECT_EQ(rev[0][s * 6 + k], fwd[0][(2 - s) * 6 + k]);
    // Y_h is the state after the last step processed, which for the reverse run is the one at time
    // 0, so it matches without being turned round.
    EXPECT_EQ(rev[1], fwd[1]);
}

// With a single time step the order of steps has no effect. A forward run with the second half of
// the weights therefore gives what the reverse direction must produce.
TEST(CpuLSTMONNXLayerAccTest, BidirectionalConcatenatesBothStates) {
    Lstm both(1, 1, 2, 2, 2);
    std::vector<std::vector<float>> out, forward, reverse;
    ASSERT_EQ(both.Run(4, {}, {}, &out), KRN_OK);
    Lstm one(1, 1, 2, 2, 0);
    one.x = both.x;
    // One direction takes 4 * 2 * 2 = 16 values of W, 16 of R and 8 * 2 = 16 of the bias, so the
    // same offsets cut all three.
    for (int d = 0; d < 2; ++d) {
        one.w.assign(both.w.begin() + d * 16, both.w.begin() + (d + 1) * 16);
        one.r.assign(both.r.begin() + d * 16, both.r.begin() + (d + 1) * 16);
        one.bias.assign(both.bias.begin() + d * 16, both.bias.begin() + (d + 1) * 16);
        ASSERT_EQ(one.Run(4, {}, {}, d == 0 ? &forward : &reverse), KRN_OK);
    }
    const std::vector<float> y = {forward[0][0], forward[0][1], reverse[0][0], reverse[0][1]};
    EXPECT_EQ(out[0], y);
    EXPECT_EQ(out[1], y);  // Y_h = (forward h, reverse h)
}

TEST(CpuLSTMONNXLayerAccTest, RefusesWhatItCannotRun) {
    std::vector<std::vector<float>> out;
    Lstm bad_direction(1, 1, 2, 2, 0);
    // Set after construction, so the weights still have the size for one direction and the value
    // -1 is the only thing wrong.
    bad_direction.direction = -1;
    Status s = bad_direction.Run(4, {}, {}, &out);
    EXPECT_EQ(static_cast<int>(s), KRNERR_PARAM_ERR);
    EXPECT_EQ(s.message(), "LSTMONNX has invalid direction param");
    Lstm short_w(1, 1, 2, 2, 0);
    short_w.hidden_param = 3;  // W, R and B hold what two units need
    EXPECT_EQ(short_w.Run(4, {}, {}, &out).message(), "Error: LSTMONNX inputs do not fit the layer");
    // The hidden size still does not fit, but three inputs are reported as a layer error first:
    // the count is checked before the sizes.
    s = short_w.Run(3, {}, {}, &out);
    EXPECT_EQ(static_cast<int>(s), KRNERR_LAYER_ERR);
    EXPECT_EQ(s.message(), "LSTM has invalid inputs");
}

}  // namespace
}  // namespace krni
