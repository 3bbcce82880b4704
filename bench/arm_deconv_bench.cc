/*
 * Times ARM deconvolutions and a group convolution beside an OpenCV DNN layer of the same shape
 * and weights. One table describes the layers, and its flag selects both the ARM class and the
 * OpenCV layer type. The ARM path builds parameters, weights and blobs, then goes through Init and
 * Reshape before the timed Forward calls; the OpenCV path hands the same numbers to the shared
 * runner. Both report FLOPS from one formula, so the rates can be set side by side.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <typeinfo>
#include <vector>

#include "arm_bench_layer.h"
#include "krn/core/blob.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_acc.h"
#include "krn/device/arm/acc/deconvolution/arm_deconv_layer_acc.h"
#include "krn/device/arm/arm_context.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace {

using nimbo_bench::ArmBenchBlob;
using nimbo_bench::ArmBenchWave;

// The deconvolution classes and the group convolution of the ARM-style
// device beside one OpenCV DNN layer with the same weights, single thread.
// Compare the times of one run: the stride phases (64 -> 32) against the
// common scatter (63 -> 32) on the same 20x15 input, and each against OpenCV.

struct DeconvBenchLayer {
    // Layer 0 turns 15x20 into 30x40: (15 - 1) * 2 + 4 - 2 = 30 and (20 - 1) * 2 + 4 - 2 = 40. The
    // formulas have no dilation term, so they hold for dilation 1, which both benchmarks set.
    bool deconv;
    int ic, oc, h, w, k, stride, pad, group;
    int OutH() const { return deconv ? (h - 1) * stride + k - 2 * pad : (h + 2 * pad - k) / stride + 1; }
    int OutW() const { return deconv ? (w - 1) * stride + k - 2 * pad : (w + 2 * pad - k) / stride + 1; }
    // Groups divide one channel count, so both must be multiples of group: layer 0 has 64 * 32 *
    // 16 = 32768 weights, the depthwise layer 32 * 1 * 16 = 512.
    size_t Weights() const { return static_cast<size_t>(deconv ? ic * (oc / group) : oc * (ic / group)) * k * k; }
    // A deconvolution spreads each input pixel over a kernel of outputs, so its work follows the
    // input size; a convolution gathers a kernel per output pixel, so its work follows the output
    // size.
    double Flops() const {
        return 2.0 *
               (deconv ? static_cast<double>(h) * w * ic * (oc / group)
                       : static_cast<double>(OutH()) * OutW() * oc * (ic / group)) *
               k * k;
    }
};

const DeconvBenchLayer kDeconvBenchLayers[] = {
    {true, 64, 32, 15, 20, 4, 2, 1, 1},   // 0 stride phases
    {true, 63, 32, 15, 20, 4, 2, 1, 1},   // 1 common scatter
    {true, 32, 32, 30, 40, 4, 2, 1, 32},  // 2 depthwise
    {false, 16, 16, 60, 80, 3, 1, 1, 2},  // 3 group convolution, two groups of 8
};

// Acc must offer Init, Reshape, Forward and implementation(). The weight vectors are declared
// before the acceleration and so outlive it.
template <typename Acc>
void RunArmDeconvBench(benchmark::State& state, const DeconvBenchLayer& c) {
    krni::ConvLayerParam param;
    param.kernels = {c.k, c.k};
    param.strides = {c.stride, c.stride};
    param.pads = {c.pad, c.pad, c.pad, c.pad};
    param.dilations = {1, 1};
    param.group = c.group;
    param.has_bias = 1;
    param.output_channel = c.oc;
    std::vector<float> w = ArmBenchWave(c.Weights(), 0.1f), b = ArmBenchWave(c.oc, 0.1f);
    krni::ConvLayerResource resource;
    resource.filter_handle = krni::RawBuffer(static_cast<int>(w.size() * 4), reinterpret_cast<char*>(w.data()));
    resource.bias_handle = krni::RawBuffer(static_cast<int>(b.size() * 4), reinterpret_cast<char*>(b.data()));
    ArmBenchBlob in(c.ic, c.h, c.w), out(c.oc, c.OutH(), c.OutW());
    krni::ArmContext context;
    Acc acc;
    std::vector<krni::Blob*> inputs{in.blob.get()}, outputs{out.blob.get()};
    if (acc.Init(&context, &param, &resource, inputs, outputs) != krni::KRN_OK ||
        acc.Reshape(inputs, outputs) != krni::KRN_OK) {
        state.SkipWithError("init failed");
        return;
    }
    // Read after Init has succeeded. The label carries the type name of the chosen implementation,
    // which shows whether a table entry reached the class it is meant to time; the spelling of the
    // name depends on the compiler.
    const krni::ArmLayerAcc& impl = *acc.implementation();
    state.SetLabel(typeid(impl).name());
    for (auto _ : state) {
        acc.Forward(inputs, outputs);
        benchmark::DoNotOptimize(out.memory.data());
        benchmark::ClobberMemory();
    }
    state.counters["FLOPS"] = benchmark::Counter(c.Flops(), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ArmDeconvFamily(benchmark::State& state) {
    const DeconvBenchLayer& c = kDeconvBenchLayers[state.range(0)];
    if (c.deconv) {
        RunArmDeconvBench<krni::ArmDeconvLayerAcc>(state, c);
    } else {
        RunArmDeconvBench<krni::ArmConvLayerAcc>(state, c);
    }
}
// The upper bound is inclusive and written by hand, so a new table entry needs it raised here and
// in the OpenCV registration.
BENCHMARK(BM_ArmDeconvFamily)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_OpenCvDeconvFamily(benchmark::State& state) {
    const DeconvBenchLayer& c = kDeconvBenchLayers[state.range(0)];
    // The filter as the model stores it: input channels first for the
    // deconvolution, output channels first for the convolution.
    const std::vector<int> filter_dims =
        c.deconv ? std::vector<int>{c.ic, c.oc / c.group, c.k, c.k} : std::vector<int>{c.oc, c.ic / c.group, c.k, c.k};
    // The product of filter_dims equals Weights(), so both sides get the same sine values in the
    // same order. The literal 1 is the dilation.
    nimbo_bench::RunOpenCvConvBench(state,
                                    {c.deconv ? "Deconvolution" : "Convolution", c.ic, c.h, c.w, c.oc, c.k, c.stride,
                                     c.pad, 1, c.group, filter_dims},
                                    c.Flops());
}
BENCHMARK(BM_OpenCvDeconvFamily)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
