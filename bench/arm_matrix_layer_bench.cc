#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cmath>
#include <memory>
#include <vector>

#include "arm_bench_layer.h"
#include <opencv2/dnn/all_layers.hpp>
#include "krn/device/arm/acc/arm_gelu_layer_acc.h"
#include "krn/interpreter/layer_param/layer_norm_layer_param.h"
#include "krn/interpreter/layer_param/lstm_onnx_layer_param.h"
#include "krn/interpreter/layer_param/mat_mul_layer_param.h"

namespace {

// The ARM matrix multiply, LSTM, GELU and layer norm accelerations, each
// beside a single-threaded yardstick doing the same work: Eigen for the
// products, OpenCV DNN's LSTM layer, plain std:: loops for GELU and layer
// norm. Compare the counters of one run.

using nimbo_bench::ArmBenchLayer;
using nimbo_bench::ArmBenchSetup;
using nimbo_bench::ArmBenchValues;

void SetMatrixFlops(benchmark::State& state, double m, double n, double k) {
    state.counters["FLOPS"] = benchmark::Counter(2.0 * m * n * k, benchmark::Counter::kIsIterationInvariantRate);
}

// Y (M x N) = A (M x K) x a constant B (K x N); args M, K, N.
void BM_ArmMatMulConstant(benchmark::State& state) {
    const int m = state.range(0), k = state.range(1), n = state.range(2);
    auto param = std::make_shared<krni::MatMulLayerParam>();
    param->weight_position = 1;
    param->matrix_a_dims = {m, k};
    param->matrix_b_dims = {k, n};
    auto weight = std::make_shared<krni::MatMulLayerResource>();
    const std::vector<float> b = ArmBenchValues(size_t(k) * n, 3);
    weight->weight = krni::RawBuffer(static_cast<int>(b.size() * sizeof(float)),
                                     reinterpret_cast<char*>(const_cast<float*>(b.data())), {k, n});
    weight->weight.SetDataType(krni::DATA_TYPE_FLOAT);
    ArmBenchSetup setup;
    setup.format = krni::DATA_FORMAT_NCHW;
    setup.resource = weight;
    ArmBenchLayer(krni::LAYER_MATMUL, param, {{m, k}}, {m, n}, setup).Run(state);
    SetMatrixFlops(state, m, n, k);
}
BENCHMARK(BM_ArmMatMulConstant)->Args({256, 256, 256})->Args({1024, 1024, 1024})->Args({1, 512, 512});

void BM_EigenMatMul(benchmark::State& state) {
    const int m = state.range(0), k = state.range(1), n = state.range(2);
    Eigen::setNbThreads(1);
    using RowMajor = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    RowMajor a = RowMajor::Random(m, k), b = RowMajor::Random(k, n), c(m, n);
    for (auto _ : state) {
        c.noalias() = a * b;
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    SetMatrixFlops(state, m, n, k);
}
BENCHMARK(BM_EigenMatMul)->Args({256, 256, 256})->Args({1024, 1024, 1024})->Args({1, 512, 512});

constexpr int kLstmSteps = 32, kLstmBatch = 1, kLstmInput = 64, kLstmHidden = 128;

// Forward LSTM, S 32, B 1, I 64, Hn 128, weights as constant-like inputs.
void BM_ArmLstm(benchmark::State& state) {
    auto param = std::make_shared<krni::LSTMONNXLayerParam>();
    param->hidden_size = kLstmHidden;
    param->direction = 0;
    ArmBenchSetup setup;
    setup.format = krni::DATA_FORMAT_NCHW;
    setup.more_outputs = {{1, kLstmBatch, kLstmHidden}, {1, kLstmBatch, kLstmHidden}};
    ArmBenchLayer(krni::LAYER_LSTMONNX, param,
                  {{kLstmSteps, kLstmBatch, kLstmInput},
                   {1, 4 * kLstmHidden, kLstmInput},
                   {1, 4 * kLstmHidden, kLstmHidden},
                   {1, 8 * kLstmHidden}},
                  {kLstmSteps, kLstmBatch, kLstmHidden}, setup)
        .Run(state);
}
BENCHMARK(BM_ArmLstm);

// The same weights in OpenCV's gate order (i, f, o, g from ours i, o, f, c)
// and its one summed bias.
void BM_OpenCvLstm(benchmark::State& state) {
    const int hn = kLstmHidden;
    const std::vector<float> w = ArmBenchValues(size_t(4) * hn * kLstmInput, 11);
    const std::vector<float> r = ArmBenchValues(size_t(4) * hn * hn, 12);
    const std::vector<float> bias = ArmBenchValues(size_t(8) * hn, 13);
    const int from_ours[4] = {0, 2, 1, 3};
    cv::Mat wx(4 * hn, kLstmInput, CV_32F), wh(4 * hn, hn, CV_32F), b(1, 4 * hn, CV_32F);
    for (int g = 0; g < 4; ++g) {
        for (int j = 0; j < hn; ++j) {
            const int src = from_ours[g] * hn + j, dst = g * hn + j;
            std::copy_n(w.data() + size_t(src) * kLstmInput, kLstmInput, wx.ptr<float>(dst));
            std::copy_n(r.data() + size_t(src) * hn, hn, wh.ptr<float>(dst));
            b.at<float>(0, dst) = bias[src] + bias[4 * hn + src];
        }
    }
    cv::dnn::LayerParams params;
    // Zero initial hidden and cell states (1 x Hn each).
    params.blobs = {wh, wx, b, cv::Mat::zeros(1, hn, CV_32F), cv::Mat::zeros(1, hn, CV_32F)};
    params.set("use_timestamp_dim", true);
    params.name = "lstm";
    params.type = "LSTM";
    // The layer is driven directly: a one-layer Net of it finds no output blob in this OpenCV.
    cv::setNumThreads(1);
    cv::Ptr<cv::dnn::LSTMLayer> layer = cv::dnn::LSTMLayer::create(params);
    const cv::dnn::MatShape x_shape = {kLstmSteps, kLstmBatch, kLstmInput};
    std::vector<cv::dnn::MatShape> out_shapes, internal_shapes;
    layer->getMemoryShapes({x_shape}, 1, out_shapes, internal_shapes);
    const std::vector<float> x_values = ArmBenchValues(size_t(kLstmSteps) * kLstmBatch * kLstmInput);
    std::vector<cv::Mat> inputs = {cv::Mat(x_shape, CV_32F)}, outputs, internals;
    std::copy(x_values.begin(), x_values.end(), inputs[0].ptr<float>());
    for (const auto& shape : out_shapes) outputs.emplace_back(shape, CV_32F);
    for (const auto& shape : internal_shapes) internals.emplace_back(shape, CV_32F);
    cv::InputArrayOfArrays in_arrays(inputs);
    cv::OutputArrayOfArrays out_arrays(outputs), internal_arrays(internals);
    layer->finalize(in_arrays, out_arrays);
    for (auto _ : state) {
        layer->forward(in_arrays, out_arrays, internal_arrays);
        benchmark::DoNotOptimize(outputs[0].data);
    }
}
BENCHMARK(BM_OpenCvLstm);

const krni::DimsVector kActivationDims = {1, 64, 56, 56};
constexpr size_t kActivationCount = 64 * 56 * 56;

// Arg 1: precision 1 (erf form); arg 0: automatic precision (tanh form).
void BM_ArmGelu(benchmark::State& state) {
    ArmBenchSetup setup;
    setup.precision = state.range(0) ? krni::PRECISION_HIGH : krni::PRECISION_AUTO;
    ArmBenchLayer(krni::LAYER_GELU, nullptr, {kActivationDims}, kActivationDims, setup).Run(state);
    state.SetItemsProcessed(state.iterations() * kActivationCount);
}
BENCHMARK(BM_ArmGelu)->Arg(1)->Arg(0);

void BM_StdGelu(benchmark::State& state) {
    const std::vector<float> x = ArmBenchValues(kActivationCount);
    std::vector<float> y(x.size());
    for (auto _ : state) {
        for (size_t i = 0; i < x.size(); ++i) y[i] = 0.5f * x[i] * (1.0f + std::erf(x[i] * 0.70710678f));
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kActivationCount);
}
BENCHMARK(BM_StdGelu);

// Normalised over C, H and W: one group of 64 x 56 x 56 with gamma and beta of that size.
void BM_ArmLayerNorm(benchmark::State& state) {
    auto param = std::make_shared<krni::LayerNormLayerParam>();
    param->reduce_dims_size = 3;
    ArmBenchSetup setup;
    setup.format = krni::DATA_FORMAT_NCHW;
    ArmBenchLayer(krni::LAYER_LAYER_NORM, param, {kActivationDims, {64, 56, 56}, {64, 56, 56}}, kActivationDims,
                  setup)
        .Run(state);
    state.SetItemsProcessed(state.iterations() * kActivationCount);
}
BENCHMARK(BM_ArmLayerNorm);

void BM_StdLayerNorm(benchmark::State& state) {
    const std::vector<float> x = ArmBenchValues(kActivationCount), gamma = ArmBenchValues(kActivationCount, 6),
                             beta = ArmBenchValues(kActivationCount, 7);
    std::vector<float> y(x.size());
    for (auto _ : state) {
        // The mean, then the variance around it, as the kernel takes them.
        double sum = 0.0, squares = 0.0;
        for (float v : x) sum += v;
        const double mean = sum / x.size();
        for (float v : x) squares += (v - mean) * (v - mean);
        const float inv = static_cast<float>(1.0 / std::sqrt(squares / x.size() + 1e-5));
        const float m = static_cast<float>(mean);
        for (size_t i = 0; i < x.size(); ++i) y[i] = (x[i] - m) * inv * gamma[i] + beta[i];
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kActivationCount);
}
BENCHMARK(BM_StdLayerNorm);

}  // namespace
