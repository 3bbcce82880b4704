#ifndef NIMBO_BENCH_ARM_BENCH_KIT_H_
#define NIMBO_BENCH_ARM_BENCH_KIT_H_

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <string>
#include <vector>

#include "krn/core/blob.h"

namespace nimbo_bench {

// Deterministic values in [-scale, scale] for weights and biases.
inline std::vector<float> ArmBenchWave(size_t n, float scale) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = scale * std::sin(0.37f * static_cast<float>(i) + 0.1f);
    return v;
}

// A float NC4HW4 blob of one batch item over owned memory filled with 0.5.
struct ArmBenchBlob {
    ArmBenchBlob(int c, int h, int w) : memory((c + 3) / 4 * 4 * static_cast<size_t>(h) * w + 16, 0.5f) {
        krni::BlobDesc desc;
        desc.device_type = krni::DEVICE_ARM;
        desc.data_type = krni::DATA_TYPE_FLOAT;
        desc.data_format = krni::DATA_FORMAT_NC4HW4;
        desc.dims = {1, c, h, w};
        krni::BlobHandle handle;
        handle.base = memory.data();
        blob = std::make_unique<krni::Blob>(desc, handle);
    }
    std::vector<float> memory;
    std::unique_ptr<krni::Blob> blob;
};

// The square-kernel layer an OpenCV DNN "Convolution" or "Deconvolution" is
// given, with bias; the filter as the model stores it (`filter_dims`).
struct OpenCvConvBenchLayer {
    std::string type;
    int ic, h, w, oc, k, stride, pad, dilation, group;
    std::vector<int> filter_dims;
};

// Times one-layer nets of OpenCV DNN (CPU target, one thread) on an input of
// 0.5, the yardstick beside the ARM accelerations; `flops` per run.
inline void RunOpenCvConvBench(benchmark::State& state, const OpenCvConvBenchLayer& c, double flops) {
    cv::setNumThreads(1);
    cv::dnn::LayerParams lp;
    lp.type = c.type;
    lp.name = "layer";
    lp.set("kernel_size", c.k);
    lp.set("stride", c.stride);
    lp.set("pad", c.pad);
    lp.set("dilation", c.dilation);
    lp.set("group", c.group);
    lp.set("num_output", c.oc);
    lp.set("bias_term", true);
    size_t weights = 1;
    for (int d : c.filter_dims) weights *= static_cast<size_t>(d);
    std::vector<float> w = ArmBenchWave(weights, 0.1f), b = ArmBenchWave(c.oc, 0.1f);
    lp.blobs.push_back(cv::Mat(c.filter_dims, CV_32F, w.data()).clone());
    lp.blobs.push_back(cv::Mat(std::vector<int>{1, c.oc}, CV_32F, b.data()).clone());
    cv::dnn::Net net;
    net.addLayerToPrev(lp.name, lp.type, lp);
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    cv::Mat input(std::vector<int>{1, c.ic, c.h, c.w}, CV_32F, cv::Scalar(0.5));
    net.setInput(input);
    cv::Mat out = net.forward();
    for (auto _ : state) {
        net.setInput(input);
        out = net.forward();
        benchmark::DoNotOptimize(out.data);
    }
    state.counters["FLOPS"] = benchmark::Counter(flops, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace nimbo_bench

#endif  // NIMBO_BENCH_ARM_BENCH_KIT_H_
