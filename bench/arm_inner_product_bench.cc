/*
 * Times a fully connected layer through its full Init and Forward interface, in float and int8,
 * against an Eigen product of the same size. One shared routine fills the weights, bias and
 * scales, wraps plain vectors as input and output blobs, initialises the layer once, and then
 * times Forward alone. The vectors and the scale resource are handed over by pointer, so they are
 * declared ahead of the blobs and the layer and outlive them.
 */
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cmath>
#include <memory>
#include <vector>

#include "krn/core/blob_int8.h"
#include "krn/device/arm/acc/arm_inner_product_layer_acc.h"
#include "krn/device/arm/arm_context.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"

namespace {

// The ARM fully connected layer, 1024 -> 1000 on plain rank-2 blobs, in float
// and int8, beside a single-threaded Eigen product; batch = range(0).
// Compare the FLOPS counters of one run.

constexpr int kFcIn = 1024;
constexpr int kFcOut = 1000;

// Batch 1 counts 2 * 1024 * 1000 = 2048000 operations per iteration; the bias additions are left
// out for every variant.
void SetFcFlops(benchmark::State& state, int batch) {
    state.counters["FLOPS"] =
        benchmark::Counter(2.0 * batch * kFcIn * kFcOut, benchmark::Counter::kIsIterationInvariantRate);
}

// Fills memory with ones and builds a blob on that same storage, so the vector must outlive the
// blob and must not be resized while it is in use. The element size decides the type: one byte
// gives a BlobInt8, anything else is marked as float, so T should be int8_t or float.
template <typename T>
std::unique_ptr<krni::Blob> FcBenchBlob(std::vector<T>& memory, int batch, int c) {
    krni::BlobDesc desc;
    desc.device_type = krni::DEVICE_ARM;
    desc.data_type = sizeof(T) == 1 ? krni::DATA_TYPE_INT8 : krni::DATA_TYPE_FLOAT;
    desc.data_format = krni::DATA_FORMAT_NCHW;
    desc.dims = {batch, c};
    // The 64 extra elements lie past the blob's declared dims; a 1 x 1024 input gets 1088.
    memory.assign(static_cast<size_t>(batch) * c + 64, T(1));
    krni::BlobHandle handle;
    handle.base = memory.data();
    if (sizeof(T) == 1) return std::make_unique<krni::BlobInt8>(desc, handle);
    return std::make_unique<krni::Blob>(desc, handle);
}

void BM_EigenInnerProduct(benchmark::State& state) {
    const int batch = static_cast<int>(state.range(0));
    Eigen::setNbThreads(1);
    // Each column of x is one batch item, so w * x gives one column of 1000 outputs per item.
    Eigen::MatrixXf w = Eigen::MatrixXf::Random(kFcOut, kFcIn), x = Eigen::MatrixXf::Random(kFcIn, batch);
    Eigen::MatrixXf y(kFcOut, batch);
    for (auto _ : state) {
        y.noalias() = w * x;
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    SetFcFlops(state, batch);
}
BENCHMARK(BM_EigenInnerProduct)->Arg(1)->Arg(8);

void RunFcBench(benchmark::State& state, bool int8) {
    const int batch = static_cast<int>(state.range(0));
    krni::InnerProductLayerParam param;
    param.num_output = kFcOut;
    param.has_bias = 1;
    param.axis = 1;
    krni::InnerProductLayerResource resource;
    const int weights = kFcIn * kFcOut;
    if (int8) {
        std::vector<int8_t> w(weights);
        // The remainder runs from 0 to 254, so the weights span -127 to 127 and -128 never occurs.
        // The largest product, about 7.2 million, fits an int.
        for (int i = 0; i < weights; ++i) w[i] = static_cast<int8_t>(i * 7 % 255 - 127);
        resource.weight_handle = krni::RawBuffer(weights, reinterpret_cast<char*>(w.data()));
        resource.weight_handle.SetDataType(krni::DATA_TYPE_INT8);
        resource.bias_handle = krni::RawBuffer(kFcOut * 4);
        resource.bias_handle.SetDataType(krni::DATA_TYPE_INT32);
        // A single scale entry serves all 1000 outputs.
        std::vector<float> s = {0.01f};
        resource.scale_handle = krni::RawBuffer(4, reinterpret_cast<char*>(s.data()));
    } else {
        std::vector<float> w(weights);
        for (int i = 0; i < weights; ++i) w[i] = std::sin(0.37f * i);
        // RawBuffer sizes are in bytes, hence the factor of 4 for floats.
        resource.weight_handle = krni::RawBuffer(weights * 4, reinterpret_cast<char*>(w.data()));
        resource.bias_handle = krni::RawBuffer(kFcOut * 4);
    }
    krni::IntScaleResource out_scale;
    std::vector<float> y = {0.5f};
    out_scale.scale_handle = krni::RawBuffer(4, reinterpret_cast<char*>(y.data()));
    std::vector<float> in_f, out_f;
    std::vector<int8_t> in_q, out_q;
    // Only the vector pair of the chosen type is filled; the other stays empty.
    std::unique_ptr<krni::Blob> in = int8 ? FcBenchBlob(in_q, batch, kFcIn) : FcBenchBlob(in_f, batch, kFcIn);
    std::unique_ptr<krni::Blob> out = int8 ? FcBenchBlob(out_q, batch, kFcOut) : FcBenchBlob(out_f, batch, kFcOut);
    if (int8) {
        // The downcast holds because FcBenchBlob built a BlobInt8 for int8_t memory. Input and
        // output share one scale of 0.5, attached before Init receives the blobs.
        static_cast<krni::BlobInt8*>(in.get())->SetIntResource(&out_scale);
        static_cast<krni::BlobInt8*>(out.get())->SetIntResource(&out_scale);
    }
    std::vector<krni::Blob*> inputs = {in.get()}, outputs = {out.get()};
    krni::ArmContext context;
    krni::ArmInnerProductLayerAcc acc;
    // Init stays outside the timed loop. If it fails, the run is marked as skipped and returns
    // before the loop, so no rate is reported for a layer that was not set up.
    if (acc.Init(&context, &param, &resource, inputs, outputs) != krni::KRN_OK) {
        state.SkipWithError("inner product Init failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(acc.Forward(inputs, outputs));
        benchmark::ClobberMemory();
    }
    SetFcFlops(state, batch);
}

void BM_ArmInnerProductFloat(benchmark::State& state) {
    RunFcBench(state, false);
}
BENCHMARK(BM_ArmInnerProductFloat)->Arg(1)->Arg(8);

void BM_ArmInnerProductInt8(benchmark::State& state) {
    RunFcBench(state, true);
}
BENCHMARK(BM_ArmInnerProductInt8)->Arg(1)->Arg(8);

}  // namespace
