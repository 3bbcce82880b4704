#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "arm_bench_layer.h"
#include "krn/interpreter/layer_param/instance_norm_layer_param.h"
#include "krn/interpreter/layer_param/layer_norm_layer_param.h"
#include "krn/interpreter/layer_param/normalize_layer_param.h"

namespace {

// The packed normalisations over values of an ordinary range, where their
// float statistics hold and no group is taken in double.

using nimbo_bench::ArmBenchLayer;

krni::RawBuffer BenchFloats(const std::vector<float>& values) {
    std::vector<float> copy = values;
    return krni::RawBuffer(static_cast<int>(copy.size() * sizeof(float)), reinterpret_cast<char*>(copy.data()),
                           {static_cast<int>(copy.size())});
}

// A transformer block's: 196 tokens of 768 features, a group each (where
// BM_ArmLayerNorm takes one group of 64 x 56 x 56).
void BM_ArmLayerNorm196x768(benchmark::State& state) {
    auto p = std::make_shared<krni::LayerNormLayerParam>();
    p->reduce_dims_size = 1;
    nimbo_bench::ArmBenchSetup setup;
    setup.format = krni::DATA_FORMAT_NCHW;
    ArmBenchLayer(krni::LAYER_LAYER_NORM, p, {{1, 196, 768}, {768}, {768}}, {1, 196, 768}, setup).Run(state);
}
BENCHMARK(BM_ArmLayerNorm196x768);

void BM_ArmInstanceNorm64x56x56(benchmark::State& state) {
    auto p = std::make_shared<krni::InstanceNormLayerParam>();
    p->channels = 64;
    auto resource = std::make_shared<krni::InstanceNormLayerResource>();
    resource->scale_handle = BenchFloats(nimbo_bench::ArmBenchWave(64, 1.5f));
    resource->bias_handle = BenchFloats(nimbo_bench::ArmBenchWave(64, 0.5f));
    nimbo_bench::ArmBenchSetup setup;
    setup.resource = resource;
    ArmBenchLayer(krni::LAYER_INST_BATCH_NORM, p, {{1, 64, 56, 56}}, {1, 64, 56, 56}, setup).Run(state);
}
BENCHMARK(BM_ArmInstanceNorm64x56x56);

// A detector's first feature map, brought to unit length at every position.
void BM_ArmNormalizeL2_512x38x38(benchmark::State& state) {
    auto p = std::make_shared<krni::NormalizeLayerParam>();
    p->p = 2;
    p->epsilon = 1e-10f;
    ArmBenchLayer(krni::LAYER_NORMALIZE, p, {{1, 512, 38, 38}}, {1, 512, 38, 38}).Run(state);
}
BENCHMARK(BM_ArmNormalizeL2_512x38x38);

}  // namespace
