/*
 * Times int8 convolution classes against the float common class, building the classes directly
 * rather than through a device. The two benchmark arguments pick a shape and a class; the class in
 * turn decides the data type, layout and weight buffers that are prepared. Filters, biases, scales
 * and blob memory live in local vectors that outlast the acceleration, which must pass Init and
 * Reshape before the timed loop. The result is a FLOPS rate by the same formula for both data
 * types, so the rates compare directly.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "krn/core/blob_int8.h"
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_1x1.h"
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_common.h"
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_indirect.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_common.h"
#include "krn/device/arm/arm_context.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"

namespace {

// The int8 convolution classes built directly beside the float common class
// on the same shapes, single thread: range(0) picks the shape (0: 3x3 32->32
// at 60x80, 1: 1x1 16->32 at 60x80), range(1) the class (0 float common,
// 1 int8 common, 2 int8 indirect, 3 int8 1x1). Compare the FLOPS counters
// of one run.

struct Int8BenchShape {
    // Stride 1 and a pad of k / 2 keep the output at h by w, so the input size serves for both. A
    // multiply-add counts as two operations: the 3x3 shape gives 2 * 32 * 60 * 80 * 32 * 9 =
    // 88473600.
    int ic, oc, h, w, k;
    double Flops() const { return 2.0 * oc * h * w * ic * k * k; }
};

const Int8BenchShape kInt8BenchShapes[] = {{32, 32, 60, 80, 3}, {16, 32, 60, 80, 1}};

// The blob points into the caller's memory, so that vector must outlive it and serve one blob
// only, as assign may reallocate. The scale is used just for int8.
std::unique_ptr<krni::Blob> Int8BenchBlob(std::vector<char>& memory, int c, int h, int w, bool int8,
                                          krni::IntScaleResource* scale) {
    krni::BlobDesc desc;
    desc.device_type = krni::DEVICE_ARM;
    desc.data_type = int8 ? krni::DATA_TYPE_INT8 : krni::DATA_TYPE_FLOAT;
    desc.data_format = int8 ? krni::DATA_FORMAT_NHWC4 : krni::DATA_FORMAT_NC4HW4;
    desc.dims = {1, c, h, w};
    // Sizes are in bytes: 32 channels at 60x80 take 153664 for int8 and 614464 for float, 64 spare
    // bytes included. Filling with byte 1 gives int8 ones, but as floats a tiny normal number,
    // about 2.4e-38.
    memory.assign(size_t((c + 3) / 4 * 4) * h * w * (int8 ? 1 : 4) + 64, 1);
    krni::BlobHandle handle;
    handle.base = memory.data();
    if (!int8) return std::make_unique<krni::Blob>(desc, handle);
    auto blob = std::make_unique<krni::BlobInt8>(desc, handle);
    blob->SetIntResource(scale);
    return blob;
}

void BM_ArmConvInt8VsFloat(benchmark::State& state) {
    const Int8BenchShape& c = kInt8BenchShapes[state.range(0)];
    const int kind = static_cast<int>(state.range(1));
    const bool int8 = kind != 0;
    krni::ConvLayerParam param;
    param.kernels = {c.k, c.k};
    param.strides = {1, 1};
    param.pads = std::vector<int>(4, c.k / 2);
    param.dilations = {1, 1};
    param.has_bias = 1;
    param.input_channel = c.ic;
    param.output_channel = c.oc;
    krni::ConvLayerResource resource;
    const int weights = c.oc * c.ic * c.k * c.k;
    std::vector<float> wf(weights, 0.01f), bf(c.oc, 0.1f), ws = {0.001f};
    std::vector<int8_t> wq(weights);
    // Spreads the weights over -127 to 127 and never yields -128: i = 0 gives -127, i = 1 gives
    // -114, and i = 20 wraps to 260 % 255 - 127 = -122.
    for (int i = 0; i < weights; ++i) wq[i] = static_cast<int8_t>(i * 13 % 255 - 127);
    std::vector<int32_t> bq(c.oc, 100);
    if (int8) {
        resource.filter_handle = krni::RawBuffer(weights, reinterpret_cast<char*>(wq.data()));
        resource.filter_handle.SetDataType(krni::DATA_TYPE_INT8);
        resource.bias_handle = krni::RawBuffer(c.oc * 4, reinterpret_cast<char*>(bq.data()));
        resource.bias_handle.SetDataType(krni::DATA_TYPE_INT32);
        // Four bytes hold a single float, so one scale stands for the whole filter instead of one
        // per output channel.
        resource.scale_handle = krni::RawBuffer(4, reinterpret_cast<char*>(ws.data()));
    } else {
        resource.filter_handle = krni::RawBuffer(weights * 4, reinterpret_cast<char*>(wf.data()));
        resource.bias_handle = krni::RawBuffer(c.oc * 4, reinterpret_cast<char*>(bf.data()));
    }
    krni::IntScaleResource scale;
    std::vector<float> ys = {0.1f};
    scale.scale_handle = krni::RawBuffer(4, reinterpret_cast<char*>(ys.data()));
    std::vector<char> in_mem, out_mem;
    // Input and output share one scale object, which has to stay alive as long as both blobs.
    auto in = Int8BenchBlob(in_mem, c.ic, c.h, c.w, int8, &scale);
    auto out = Int8BenchBlob(out_mem, c.oc, c.h, c.w, int8, &scale);
    std::vector<krni::Blob*> inputs{in.get()}, outputs{out.get()};
    krni::ArmContext context;
    std::unique_ptr<krni::ArmLayerAcc> acc;
    if (kind == 1) {
        acc = std::make_unique<krni::ArmConvInt8LayerCommon>();
    } else if (kind == 2) {
        acc = std::make_unique<krni::ArmConvInt8LayerIndirect>();
    } else if (kind == 3) {
        acc = std::make_unique<krni::ArmConvInt8Layer1x1>();
    } else {
        acc = std::make_unique<krni::ArmConvLayerCommon>();
    }
    if (acc->Init(&context, &param, &resource, inputs, outputs) != krni::KRN_OK ||
        acc->Reshape(inputs, outputs) != krni::KRN_OK) {
        state.SkipWithError("init failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(acc->Forward(inputs, outputs));
        benchmark::ClobberMemory();
    }
    state.counters["FLOPS"] = benchmark::Counter(c.Flops(), benchmark::Counter::kIsIterationInvariantRate);
}
// The second argument must suit the shape: the indirect class runs on the 3x3 shape alone and the
// 1x1 class on the 1x1 shape alone, while both common classes run on each.
BENCHMARK(BM_ArmConvInt8VsFloat)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 3})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
