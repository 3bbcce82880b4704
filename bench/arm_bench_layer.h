/*
 * Builds one-layer fixtures for the benchmarks: ARM accelerations over float blobs, and OpenCV DNN
 * nets that serve as their yardstick. Input values come from fixed seeds and weights from a sine,
 * so repeated runs work on the same data. On the ARM side the constructor does the whole setup and
 * one forward pass, leaving the outcome in a flag that the timing method checks before it loops.
 * On the OpenCV side a convolution description becomes layer parameters with weight blobs, which
 * go to the general one-layer runner; that also does one untimed pass before it measures.
 */
#ifndef NIMBO_BENCH_ARM_BENCH_LAYER_H_
#define NIMBO_BENCH_ARM_BENCH_LAYER_H_

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <random>
#include <string>
#include <vector>

#include "krn/core/abstract_device.h"
#include "krn/core/abstract_layer_acc.h"
#include "krn/core/blob.h"
#include "krn/core/context.h"
#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/utils/blob_data_utils.h"

namespace nimbo_bench {

// n values in [-1, 1) from a fixed seed.
inline std::vector<float> ArmBenchValues(size_t n, unsigned seed = 5) {
    // The standard fixes the sequence of mt19937 but not the algorithm of
    // uniform_real_distribution, so a seed repeats its values within one standard library and may
    // give others under another.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v) x = dist(rng);
    return v;
}

// What an ArmBenchLayer may change from a packed float layer at automatic
// precision with one output and no weight record.
struct ArmBenchSetup {
    krni::DataFormat format = krni::DATA_FORMAT_NC4HW4;
    std::shared_ptr<krni::LayerResource> resource;
    krni::Precision precision = krni::PRECISION_AUTO;
    // Outputs after the first.
    std::vector<krni::DimsVector> more_outputs;
};

// One ARM acceleration with its float blobs (inputs filled with values) and
// context, initialised, reshaped and run once.
struct ArmBenchLayer {
    // A default setup leaves the resource null, and Init then receives a null resource pointer.
    // Param and resource are kept as members because Init is handed raw pointers to them.
    ArmBenchLayer(krni::LayerType type, std::shared_ptr<krni::LayerParam> layer_param,
                  const std::vector<krni::DimsVector>& input_dims, const krni::DimsVector& output_dims,
                  const ArmBenchSetup& setup = ArmBenchSetup())
        : param(std::move(layer_param)), resource(setup.resource) {
        krni::AbstractDevice* device = krni::GetDevice(krni::DEVICE_ARM);
        context.reset(device->CreateContext(0));
        context->SetPrecision(setup.precision);
        acc.reset(device->CreateLayerAcc(type));
        for (const auto& dims : input_dims) {
            inputs.push_back(AddBlob(dims, setup.format, true));
        }
        outputs.push_back(AddBlob(output_dims, setup.format, false));
        for (const auto& dims : setup.more_outputs) {
            outputs.push_back(AddBlob(dims, setup.format, false));
        }
        // The chain stops at the first failure, so a null acceleration is never called and Forward
        // runs only after Init and Reshape succeeded. This first Forward also keeps one-time work
        // out of the timed loop.
        ok = acc && acc->Init(context.get(), param.get(), resource.get(), inputs, outputs) == krni::KRN_OK &&
             acc->Reshape(inputs, outputs) == krni::KRN_OK && acc->Forward(inputs, outputs) == krni::KRN_OK;
    }
    // Forward's status is not looked at inside the loop, since ok already records one successful
    // pass on the same blobs. ClobberMemory makes the compiler treat the output memory as read, so
    // the writes can't be dropped.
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

    // Members are destroyed in reverse order, so the acceleration goes before the context,
    // resource and param whose raw pointers it was given. Keep that order when adding fields.
    std::shared_ptr<krni::LayerParam> param;
    std::shared_ptr<krni::LayerResource> resource;
    std::unique_ptr<krni::Context> context;
    std::unique_ptr<krni::AbstractLayerAcc> acc;
    // Owns the blobs that inputs and outputs point to. Growing this vector moves the unique_ptrs
    // but not the blobs, so the raw pointers stay valid.
    std::vector<std::unique_ptr<krni::Blob>> blobs;
    std::vector<krni::Blob*> inputs, outputs;
    bool ok = false;

private:
    krni::Blob* AddBlob(const krni::DimsVector& dims, krni::DataFormat format, bool fill) {
        krni::BlobDesc desc;
        desc.device_type = krni::DEVICE_ARM;
        desc.data_type = krni::DATA_TYPE_FLOAT;
        desc.data_format = format;
        desc.dims = dims;
        blobs.push_back(std::make_unique<krni::Blob>(desc, true));
        krni::Blob* blob = blobs.back().get();
        if (fill) {
            const long count = format == krni::DATA_FORMAT_NC4HW4 ? krni::ArmPackedShape(dims).count()
                                                                   : static_cast<long>(krni::BlobElementCount(blob));
            // The blob is already in the vector here, so the first input gets seed 8 and the
            // second seed 9; two inputs of equal shape therefore hold different values.
            const std::vector<float> values = ArmBenchValues(static_cast<size_t>(count), 7 + blobs.size());
            std::copy(values.begin(), values.end(), krni::BlobData<float>(blob));
        }
        return blob;
    }
};

// A net of one OpenCV DNN layer on its inputs.
inline void RunOpenCvLayer(benchmark::State& state, const std::string& type, cv::dnn::LayerParams params,
                           const std::vector<std::vector<int>>& shapes) {
    // This setting is process-wide and stays in force after the function returns.
    cv::setNumThreads(1);
    cv::dnn::Net net;
    params.name = "layer";
    params.type = type;
    std::vector<cv::String> names;
    for (size_t i = 0; i < shapes.size(); ++i) names.push_back("in" + std::to_string(i));
    net.setInputsNames(names);
    const int id = net.addLayer(params.name, type, params);
    // Layer 0 is the net's own input layer; its output pin i carries the input named "in" plus i
    // and feeds pin i of the new layer.
    for (size_t i = 0; i < shapes.size(); ++i) net.connect(0, static_cast<int>(i), id, static_cast<int>(i));
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    std::vector<cv::Mat> mats;
    for (size_t i = 0; i < shapes.size(); ++i) {
        size_t count = 1;
        for (int d : shapes[i]) count *= d;
        // The default seed is used for each input, so inputs of equal shape hold equal values
        // here, unlike those of ArmBenchLayer.
        const std::vector<float> values = ArmBenchValues(count);
        mats.emplace_back(static_cast<int>(shapes[i].size()), shapes[i].data(), CV_32F);
        std::copy(values.begin(), values.end(), mats.back().ptr<float>());
        net.setInput(mats.back(), names[i]);
    }
    // The first forward allocates the net's buffers and prepares the layer, which would otherwise
    // be charged to the first timed iteration.
    net.forward();
    for (auto _ : state) {
        cv::Mat out = net.forward();
        benchmark::DoNotOptimize(out.data);
    }
}

// Deterministic values in [-scale, scale] for weights and biases.
inline std::vector<float> ArmBenchWave(size_t n, float scale) {
    std::vector<float> v(n);
    // With scale 0.1, element 0 is 0.1 * sin(0.1), about 0.00998, and element 1 is 0.1 *
    // sin(0.47), about 0.0453.
    for (size_t i = 0; i < n; ++i) v[i] = scale * std::sin(0.37f * static_cast<float>(i) + 0.1f);
    return v;
}

// A float NC4HW4 blob of one batch item over owned memory filled with 0.5.
struct ArmBenchBlob {
    // Channels are rounded up to a multiple of four, plus 16 spare floats at the end: 6 channels
    // at 120x160 take 8 * 120 * 160 + 16 = 153616 floats.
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
    // The blob's handle points into this vector, so it must not be resized while the blob is in
    // use.
    std::vector<float> memory;
    std::unique_ptr<krni::Blob> blob;
};

// The square-kernel layer an OpenCV DNN "Convolution" or "Deconvolution" is
// given, with bias; the filter as the model stores it (`filter_dims`).
struct OpenCvConvBenchLayer {
    // Callers fill this by position, with oc after h and w; the tables of the benchmarks put oc
    // second, so a swapped pair of ints would still compile.
    std::string type;
    int ic, h, w, oc, k, stride, pad, dilation, group;
    std::vector<int> filter_dims;
};

// Times a one-layer net of OpenCV DNN (CPU target, one thread), the
// yardstick beside the ARM convolutions; `flops` per run.
inline void RunOpenCvConvBench(benchmark::State& state, const OpenCvConvBenchLayer& c, double flops) {
    cv::dnn::LayerParams lp;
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
    // A Mat built over a pointer doesn't copy, so clone gives the layer blobs storage of their
    // own, independent of the local vectors.
    lp.blobs.push_back(cv::Mat(c.filter_dims, CV_32F, w.data()).clone());
    lp.blobs.push_back(cv::Mat(std::vector<int>{1, c.oc}, CV_32F, b.data()).clone());
    RunOpenCvLayer(state, c.type, lp, {{1, c.ic, c.h, c.w}});
    // This counter kind multiplies the value by the iteration count and divides by the elapsed
    // time, so flops must be the work of a single forward.
    state.counters["FLOPS"] = benchmark::Counter(flops, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace nimbo_bench

#endif  // NIMBO_BENCH_ARM_BENCH_LAYER_H_
