#include <benchmark/benchmark.h>

#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <random>
#include <vector>

#include "krn/core/abstract_device.h"
#include "krn/core/abstract_layer_acc.h"
#include "krn/core/blob.h"
#include "krn/core/context.h"
#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/interpreter/layer_param/reduce_layer_param.h"
#include "krn/interpreter/layer_param/softmax_layer_param.h"
#include "krn/interpreter/layer_param/upsample_layer_param.h"

namespace {

// ARM accelerations of single layers beside one-layer OpenCV DNN nets (one
// thread, CPU target) doing the same work.

std::vector<float> BenchValues(size_t n) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v) x = dist(rng);
    return v;
}

std::unique_ptr<krni::Blob> PackedBlob(const krni::DimsVector& dims) {
    krni::BlobDesc desc;
    desc.device_type = krni::DEVICE_ARM;
    desc.data_type = krni::DATA_TYPE_FLOAT;
    desc.data_format = krni::DATA_FORMAT_NC4HW4;
    desc.dims = dims;
    return std::make_unique<krni::Blob>(desc, true);
}

// One acceleration with its blobs and context, initialised and reshaped.
struct ArmBenchLayer {
    ArmBenchLayer(krni::LayerType type, std::shared_ptr<krni::LayerParam> layer_param,
                  const std::vector<krni::DimsVector>& input_dims, const krni::DimsVector& output_dims)
        : param(std::move(layer_param)) {
        krni::AbstractDevice* device = krni::GetDevice(krni::DEVICE_ARM);
        context.reset(device->CreateContext(0));
        acc.reset(device->CreateLayerAcc(type));
        for (const auto& dims : input_dims) {
            blobs.push_back(PackedBlob(dims));
            inputs.push_back(blobs.back().get());
        }
        blobs.push_back(PackedBlob(output_dims));
        outputs.push_back(blobs.back().get());
        ok = acc && acc->Init(context.get(), param.get(), nullptr, inputs, outputs) == krni::KRN_OK &&
             acc->Reshape(inputs, outputs) == krni::KRN_OK && acc->Forward(inputs, outputs) == krni::KRN_OK;
    }
    void Run(benchmark::State& state) {
        if (!ok) {
            state.SkipWithError("the acceleration refused the layer");
            return;
        }
        for (auto _ : state) {
            acc->Forward(inputs, outputs);
            benchmark::ClobberMemory();
        }
    }

    std::shared_ptr<krni::LayerParam> param;
    std::unique_ptr<krni::Context> context;
    std::unique_ptr<krni::AbstractLayerAcc> acc;
    std::vector<std::unique_ptr<krni::Blob>> blobs;
    std::vector<krni::Blob*> inputs, outputs;
    bool ok = false;
};

// A net of one OpenCV DNN layer on its inputs.
void RunOpenCvLayer(benchmark::State& state, const std::string& type, cv::dnn::LayerParams params,
                    const std::vector<std::vector<int>>& shapes) {
    cv::setNumThreads(1);
    cv::dnn::Net net;
    params.name = "layer";
    params.type = type;
    std::vector<cv::String> names;
    for (size_t i = 0; i < shapes.size(); ++i) names.push_back("in" + std::to_string(i));
    net.setInputsNames(names);
    const int id = net.addLayer(params.name, type, params);
    for (size_t i = 0; i < shapes.size(); ++i) net.connect(0, static_cast<int>(i), id, static_cast<int>(i));
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    std::vector<cv::Mat> mats;
    for (size_t i = 0; i < shapes.size(); ++i) {
        size_t count = 1;
        for (int d : shapes[i]) count *= d;
        const std::vector<float> values = BenchValues(count);
        mats.emplace_back(static_cast<int>(shapes[i].size()), shapes[i].data(), CV_32F);
        std::copy(values.begin(), values.end(), mats.back().ptr<float>());
        net.setInput(mats.back(), names[i]);
    }
    net.forward();
    for (auto _ : state) {
        cv::Mat out = net.forward();
        benchmark::DoNotOptimize(out.data);
    }
}

std::shared_ptr<krni::PoolingLayerParam> BenchPool(int pool_type, int kernel, int stride, int pad) {
    auto p = std::make_shared<krni::PoolingLayerParam>();
    p->pool_type = pool_type;
    p->kernels = p->kernels_declared = {kernel, kernel};
    p->strides = {stride, stride};
    p->pads = {pad, pad, pad, pad};
    return p;
}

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
    ArmBenchLayer(krni::LAYER_POOLING, BenchPool(1, 14, 1, 0), {{1, 256, 14, 14}}, {1, 256, 1, 1}).Run(state);
}
BENCHMARK(BM_ArmGlobalAveragePool256x14x14);

void BM_OpenCvGlobalAveragePool256x14x14(benchmark::State& state) {
    cv::dnn::LayerParams params;
    params.set("pool", "ave");
    params.set("global_pooling", true);
    RunOpenCvLayer(state, "Pooling", params, {{1, 256, 14, 14}});
}
BENCHMARK(BM_OpenCvGlobalAveragePool256x14x14);

void BM_ArmMaxPool3x3s2_64x112x112(benchmark::State& state) {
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
    p->scales = {2.0f, 2.0f};
    ArmBenchLayer(krni::LAYER_UPSAMPLE, p, {{1, 64, 56, 56}}, {1, 64, 112, 112}).Run(state);
}
BENCHMARK(BM_ArmBilinearUpsample2x_64x56x56);

void BM_OpenCvBilinearUpsample2x_64x56x56(benchmark::State& state) {
    cv::dnn::LayerParams params;
    params.set("interpolation", "opencv_linear");
    params.set("zoom_factor", 2);
    RunOpenCvLayer(state, "Resize", params, {{1, 64, 56, 56}});
}
BENCHMARK(BM_OpenCvBilinearUpsample2x_64x56x56);

// The spatial mean as a reduction over H and W; OpenCV's yardstick is its
// global average pooling, the same mean.
void BM_ArmSpatialMean256x14x14(benchmark::State& state) {
    auto p = std::make_shared<krni::ReduceLayerParam>();
    p->axes = {2, 3};
    p->keep_dims = 1;
    ArmBenchLayer(krni::LAYER_REDUCE_MEAN, p, {{1, 256, 14, 14}}, {1, 256, 1, 1}).Run(state);
}
BENCHMARK(BM_ArmSpatialMean256x14x14);

}  // namespace
