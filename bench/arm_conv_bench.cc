#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "arm_bench_layer.h"
#include "fma_roof.h"
#include "krn/core/blob.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_acc.h"
#include "krn/device/arm/arm_context.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace {

using nimbo_bench::ArmBenchBlob;
using nimbo_bench::ArmBenchWave;

// The float convolution classes of the ARM-style device beside one OpenCV DNN
// Convolution layer with the same weights, single thread. The first shapes
// are those of the public face detector (3->16 stem, depthwise 16 at
// 120x160, 1x1 16->32); then the 1x1 and 3x3 shapes of classification
// backbones. "GMAC/s" counts direct multiply-adds (Winograd included), "roof"
// is their share of this core's FMA roof (fma_roof.h) and "GB/s" the input
// and output bytes, the measure of the memory-bound stem and depthwise
// layers. Compare the counters of one run.

struct BenchConv {
    int ic, oc, h, w, k, stride, pad, dilation, group;
    bool gemm_flag;
    int OutH() const { return (h + 2 * pad - dilation * (k - 1) - 1) / stride + 1; }
    int OutW() const { return (w + 2 * pad - dilation * (k - 1) - 1) / stride + 1; }
    double Macs() const { return 1.0 * oc * OutH() * OutW() * (ic / group) * k * k; }
    double Bytes() const { return 4.0 * (ic * h * w + oc * OutH() * OutW()); }
};

const BenchConv kBenchConvs[] = {
    {3, 16, 240, 320, 3, 2, 1, 1, 1, false},   // 0 stem: three input channels
    {16, 16, 120, 160, 3, 1, 1, 1, 16, false}, // 1 depthwise, stride 1
    {16, 32, 120, 160, 1, 1, 0, 1, 1, false},  // 2 1x1
    {64, 64, 56, 56, 3, 1, 1, 1, 1, false},    // 3 Winograd
    {64, 64, 56, 56, 3, 1, 1, 1, 1, true},     // 4 the same by the common class
    {16, 16, 30, 40, 3, 1, 2, 2, 1, false},    // 5 dilated, common class
    {128, 128, 28, 28, 1, 1, 0, 1, 1, false},  // 6 1x1 beside Eigen
    {64, 256, 56, 56, 1, 1, 0, 1, 1, false},   // 7 1x1 expand
    {16, 64, 55, 55, 1, 1, 0, 1, 1, false},    // 8 1x1 of few input channels
    {32, 128, 27, 27, 3, 1, 1, 1, 1, false},   // 9 3x3 Winograd
    {32, 32, 60, 80, 3, 2, 1, 1, 32, false},   // 10 depthwise, stride 2
    {64, 64, 30, 40, 3, 1, 1, 1, 64, false},   // 11 depthwise, stride 1
    {16, 32, 60, 80, 3, 2, 1, 1, 1, false},    // 12 3x3 stride 2, common class
    {8, 16, 30, 40, 3, 1, 1, 1, 1, false},     // 13 few channels (the detector's RFB branch), Winograd
    {8, 16, 30, 40, 3, 1, 1, 1, 1, true},      // 14 the same by the common class
    {16, 16, 30, 40, 3, 1, 1, 1, 1, false},    // 15 Winograd
    {16, 16, 30, 40, 3, 1, 1, 1, 1, true},     // 16 the same by the common class
    {32, 32, 30, 40, 3, 1, 1, 1, 1, false},    // 17 Winograd
    {32, 32, 30, 40, 3, 1, 1, 1, 1, true},     // 18 the same by the common class
    {16, 64, 55, 55, 3, 1, 1, 1, 1, false},    // 19 the fire module's 3x3 expand, Winograd
    {16, 64, 55, 55, 3, 1, 1, 1, 1, true},     // 20 the same by the common class
    {16, 6, 120, 160, 1, 1, 0, 1, 1, false},   // 21 a head of six outputs: two pad lanes to clear
    {16, 6, 120, 160, 3, 1, 1, 1, 1, false},   // 22 the same as a 3x3
    {6, 6, 120, 160, 3, 1, 1, 1, 6, false},    // 23 depthwise over six: keeps its pad lanes, no pass
};
constexpr int kLastBenchConv = 23;

void SetConvCounters(benchmark::State& state, const BenchConv& c) {
    nimbo_bench::SetMacCounters(state, c.Macs());
    state.counters["GB/s"] = benchmark::Counter(c.Bytes() * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

size_t BenchWeights(const BenchConv& c) {
    return static_cast<size_t>(c.oc) * (c.ic / c.group) * c.k * c.k;
}

void BM_ArmConv(benchmark::State& state) {
    const BenchConv& c = kBenchConvs[state.range(0)];
    krni::ConvLayerParam param;
    param.kernels = {c.k, c.k};
    param.strides = {c.stride, c.stride};
    param.pads = {c.pad, c.pad, c.pad, c.pad};
    param.dilations = {c.dilation, c.dilation};
    param.group = c.group;
    param.has_bias = 1;
    param.output_channel = c.oc;
    if (c.gemm_flag) param.extra_config.insert("arm_fp32_gemm");
    krni::ConvLayerResource resource;
    const std::vector<float> w = ArmBenchWave(BenchWeights(c), 0.1f), b = ArmBenchWave(c.oc, 0.1f);
    resource.filter_handle = krni::RawBuffer(static_cast<int>(w.size() * 4), reinterpret_cast<char*>(const_cast<float*>(w.data())));
    resource.bias_handle = krni::RawBuffer(static_cast<int>(b.size() * 4), reinterpret_cast<char*>(const_cast<float*>(b.data())));
    ArmBenchBlob in(c.ic, c.h, c.w), out(c.oc, c.OutH(), c.OutW());
    krni::ArmContext context;
    krni::ArmConvLayerAcc acc;
    std::vector<krni::Blob*> inputs{in.blob.get()}, outputs{out.blob.get()};
    if (acc.Init(&context, &param, &resource, inputs, outputs) != krni::KRN_OK ||
        acc.Reshape(inputs, outputs) != krni::KRN_OK) {
        state.SkipWithError("init failed");
        return;
    }
    state.SetLabel(typeid(*acc.implementation()).name());
    for (auto _ : state) {
        acc.Forward(inputs, outputs);
        benchmark::DoNotOptimize(out.memory.data());
        benchmark::ClobberMemory();
    }
    SetConvCounters(state, c);
}
BENCHMARK(BM_ArmConv)->DenseRange(0, kLastBenchConv)->Unit(benchmark::kMicrosecond);

void BM_OpenCvConv(benchmark::State& state) {
    const BenchConv& c = kBenchConvs[state.range(0)];
    nimbo_bench::RunOpenCvConvBench(state,
                                    {"Convolution", c.ic, c.h, c.w, c.oc, c.k, c.stride, c.pad, c.dilation, c.group,
                                     {c.oc, c.ic / c.group, c.k, c.k}},
                                    2 * c.Macs());
    SetConvCounters(state, c);
}
BENCHMARK(BM_OpenCvConv)->DenseRange(0, kLastBenchConv)->Unit(benchmark::kMicrosecond);

// The product the 128 -> 128 1x1 layer at 28x28 computes.
void BM_EigenConv1x1Product(benchmark::State& state) {
    Eigen::setNbThreads(1);
    const int m = 128, k = 128, n = 28 * 28;
    Eigen::MatrixXf a = Eigen::MatrixXf::Random(m, k), bm = Eigen::MatrixXf::Random(k, n), c(m, n);
    for (auto _ : state) {
        c.noalias() = a * bm;
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    nimbo_bench::SetMacCounters(state, 1.0 * m * n * k);
}
BENCHMARK(BM_EigenConv1x1Product)->Unit(benchmark::kMicrosecond);

}  // namespace
