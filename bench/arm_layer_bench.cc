/*
 * Times single layers (softmax, pooling, concatenation, upsampling and reductions) on fixed
 * shapes. Each ARM benchmark fills a parameter object, passes it with the input and output shapes
 * to a shared helper, and lets that helper run the loop. Where an OpenCV counterpart exists, it
 * states the same operation through string-keyed parameters and gives only input shapes. The ARM
 * side states its output shape by hand, so a change to a kernel, stride, axis or scale must be
 * matched there. The maximum and norm reductions have no counterpart and are best read against one
 * another.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "arm_bench_layer.h"
#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/interpreter/layer_param/reduce_layer_param.h"
#include "krn/interpreter/layer_param/softmax_layer_param.h"
#include "krn/interpreter/layer_param/upsample_layer_param.h"

namespace {

// ARM accelerations of single layers beside one-layer OpenCV DNN nets (one
// thread, CPU target) doing the same work.

using nimbo_bench::ArmBenchLayer;
using nimbo_bench::RunOpenCvLayer;

// Builds a square pooling with equal padding on all four sides. The callers pass pool_type 1 for
// average and 0 for maximum. The kernel is written to both kernels and kernels_declared so that
// the two agree.
std::shared_ptr<krni::PoolingLayerParam> BenchPool(int pool_type, int kernel, int stride, int pad) {
    auto p = std::make_shared<krni::PoolingLayerParam>();
    p->pool_type = pool_type;
    p->kernels = p->kernels_declared = {kernel, kernel};
    p->strides = {stride, stride};
    p->pads = {pad, pad, pad, pad};
    return p;
}

// Axis 1 is the channel axis, so the softmax runs over one group of 1000 values, the shape of a
// classifier's output.
void BM_ArmSoftmax1000(benchmark::State& state) {
    auto p = std::make_shared<krni::SoftmaxLayerParam>();
    p->axis = 1;
    ArmBenchLayer(krni::LAYER_SOFTMAX, p, {{1, 1000, 1, 1}}, {1, 1000, 1, 1}).Run(state);
}
BENCHMARK(BM_ArmSoftmax1000);

void BM_OpenCvSoftmax1000(benchmark::State& state) {
    cv::dnn::LayerParams params;
    params.set("axis", 1);
    RunOpenCvLayer(state, "Softmax", params, {{1, 1000, 1, 1}});
}
BENCHMARK(BM_OpenCvSoftmax1000);

void BM_ArmGlobalAveragePool256x14x14(benchmark::State& state) {
    // Global pooling is written as an ordinary one: a 14 x 14 kernel without padding fits the
    // plane exactly once, leaving one value per channel.
    ArmBenchLayer(krni::LAYER_POOLING, BenchPool(1, 14, 1, 0), {{1, 256, 14, 14}}, {1, 256, 1, 1}).Run(state);
}
BENCHMARK(BM_ArmGlobalAveragePool256x14x14);

void BM_OpenCvGlobalAveragePool256x14x14(benchmark::State& state) {
    cv::dnn::LayerParams params;
    params.set("pool", "ave");
    // No kernel size is given here, since global pooling takes it from the input plane.
    params.set("global_pooling", true);
    RunOpenCvLayer(state, "Pooling", params, {{1, 256, 14, 14}});
}
BENCHMARK(BM_OpenCvGlobalAveragePool256x14x14);

void BM_ArmMaxPool3x3s2_64x112x112(benchmark::State& state) {
    // The output side is (112 + 2 * 1 - 3) / 2 + 1 = 56, with the division rounded down.
    ArmBenchLayer(krni::LAYER_POOLING, BenchPool(0, 3, 2, 1), {{1, 64, 112, 112}}, {1, 64, 56, 56}).Run(state);
}
BENCHMARK(BM_ArmMaxPool3x3s2_64x112x112);

void BM_OpenCvMaxPool3x3s2_64x112x112(benchmark::State& state) {
    cv::dnn::LayerParams params;
    params.set("pool", "max");
    params.set("kernel_size", 3);
    params.set("stride", 2);
    params.set("pad", 1);
    RunOpenCvLayer(state, "Pooling", params, {{1, 64, 112, 112}});
}
BENCHMARK(BM_OpenCvMaxPool3x3s2_64x112x112);

void BM_ArmConcatChannels2x64x56x56(benchmark::State& state) {
    auto p = std::make_shared<krni::ConcatLayerParam>();
    // Joining on the channel axis adds the channel counts, 64 + 64 = 128, while the other dims
    // must match.
    p->axis = 1;
    ArmBenchLayer(krni::LAYER_CONCAT, p, {{1, 64, 56, 56}, {1, 64, 56, 56}}, {1, 128, 56, 56}).Run(state);
}
BENCHMARK(BM_ArmConcatChannels2x64x56x56);

void BM_OpenCvConcatChannels2x64x56x56(benchmark::State& state) {
    cv::dnn::LayerParams params;
    params.set("axis", 1);
    RunOpenCvLayer(state, "Concat", params, {{1, 64, 56, 56}, {1, 64, 56, 56}});
}
BENCHMARK(BM_OpenCvConcatChannels2x64x56x56);

void BM_ArmBilinearUpsample2x_64x56x56(benchmark::State& state) {
    auto p = std::make_shared<krni::UpsampleLayerParam>();
    p->mode = 2;
    // One factor for each spatial axis takes 56 x 56 to 112 x 112; the channel count is unchanged.
    p->scales = {2.0f, 2.0f};
    ArmBenchLayer(krni::LAYER_UPSAMPLE, p, {{1, 64, 56, 56}}, {1, 64, 112, 112}).Run(state);
}
BENCHMARK(BM_ArmBilinearUpsample2x_64x56x56);

void BM_OpenCvBilinearUpsample2x_64x56x56(benchmark::State& state) {
    cv::dnn::LayerParams params;
    params.set("interpolation", "opencv_linear");
    // The size is given as a factor, as in the ARM run, so both go from 56 to 112.
    params.set("zoom_factor", 2);
    RunOpenCvLayer(state, "Resize", params, {{1, 64, 56, 56}});
}
BENCHMARK(BM_OpenCvBilinearUpsample2x_64x56x56);

// The spatial mean as a reduction over H and W; OpenCV's yardstick is its
// global average pooling, the same mean.
void BM_ArmSpatialMean256x14x14(benchmark::State& state) {
    auto p = std::make_shared<krni::ReduceLayerParam>();
    // Axes 2 and 3 fold 14 * 14 = 196 values into one per channel, and keep_dims leaves them as
    // size 1. The result has the shape of BM_ArmGlobalAveragePool256x14x14, so the reduction and
    // pooling routes to the same mean can be compared.
    p->axes = {2, 3};
    p->keep_dims = 1;
    ArmBenchLayer(krni::LAYER_REDUCE_MEAN, p, {{1, 256, 14, 14}}, {1, 256, 1, 1}).Run(state);
}
BENCHMARK(BM_ArmSpatialMean256x14x14);

// Maxima (NaN-keeping): over the plane on whole four-lane groups, and over
// the channels folded four pixels at a time.
void BM_ArmSpatialMax256x14x14(benchmark::State& state) {
    auto p = std::make_shared<krni::ReduceLayerParam>();
    p->axes = {2, 3};
    p->keep_dims = 1;
    // Same shapes and axes as the spatial mean, so the difference in time comes from the
    // operation.
    ArmBenchLayer(krni::LAYER_REDUCE_MAX, p, {{1, 256, 14, 14}}, {1, 256, 1, 1}).Run(state);
}
BENCHMARK(BM_ArmSpatialMax256x14x14);

// Norms, whose float sums hold over values of an ordinary range: no group is
// taken in double.
void BM_ArmSpatialL2_256x14x14(benchmark::State& state) {
    // Each output is the square root of the sum of 196 squares, one per channel.
    auto p = std::make_shared<krni::ReduceLayerParam>();
    p->axes = {2, 3};
    p->keep_dims = 1;
    ArmBenchLayer(krni::LAYER_REDUCE_L2, p, {{1, 256, 14, 14}}, {1, 256, 1, 1}).Run(state);
}
BENCHMARK(BM_ArmSpatialL2_256x14x14);

// Folds across channels instead of within a plane: each of the 56 * 56 = 3136 outputs gathers 64
// values, one from each channel.
void BM_ArmChannelL2_64x56x56(benchmark::State& state) {
    auto p = std::make_shared<krni::ReduceLayerParam>();
    p->axes = {1};
    p->keep_dims = 1;
    ArmBenchLayer(krni::LAYER_REDUCE_L2, p, {{1, 64, 56, 56}}, {1, 1, 56, 56}).Run(state);
}
BENCHMARK(BM_ArmChannelL2_64x56x56);

// Uses the same fold as BM_ArmChannelL2_64x56x56 with a maximum in place of the norm, so the two
// times show the cost of the operation on one access pattern.
void BM_ArmChannelMax64x56x56(benchmark::State& state) {
    auto p = std::make_shared<krni::ReduceLayerParam>();
    p->axes = {1};
    p->keep_dims = 1;
    ArmBenchLayer(krni::LAYER_REDUCE_MAX, p, {{1, 64, 56, 56}}, {1, 1, 56, 56}).Run(state);
}
BENCHMARK(BM_ArmChannelMax64x56x56);

}  // namespace
