// The convolution family on the software Metal stand-in: layers of the
// shapes a 320x240 face detector runs (a strided first layer, depthwise 3x3,
// pointwise, a 3x3 that Winograd takes, a strided depthwise and a 2x
// deconvolution), each the way a network runs it (forward-begin hook, the
// layer's dispatches, forward-end commit, Synchronize). The stand-in is no
// GPU: this measures the kernels' C++ on one core, in milliseconds.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "krn/core/abstract_device.h"
#include "krn/core/abstract_layer_acc.h"
#include "krn/core/blob.h"
#include "krn/device/metal/metal_context.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace {

struct ConvShape {
    krni::LayerType type;
    int ic, ih, iw, oc, kernel, stride, pad, group;
};

// RFB-320 and slim-320 shapes, all with bias and ReLU.
const ConvShape kShapes[] = {
    {krni::LAYER_CONVOLUTION, 3, 240, 320, 16, 3, 2, 1, 1},      // first layer
    {krni::LAYER_CONVOLUTION, 16, 120, 160, 16, 3, 1, 1, 16},    // depthwise
    {krni::LAYER_CONVOLUTION, 16, 120, 160, 32, 1, 1, 0, 1},     // pointwise
    {krni::LAYER_CONVOLUTION, 32, 120, 160, 32, 3, 2, 1, 32},    // strided depthwise
    {krni::LAYER_CONVOLUTION, 64, 30, 40, 64, 1, 1, 0, 1},       // pointwise, deeper
    {krni::LAYER_CONVOLUTION, 64, 30, 40, 64, 3, 1, 1, 1},       // Winograd
    {krni::LAYER_DECONVOLUTION, 32, 30, 40, 32, 2, 2, 0, 32},    // 2x depthwise upsampling
};

int OutputExtent(const ConvShape& s, int in) {
    if (s.type == krni::LAYER_DECONVOLUTION) {
        return (in - 1) * s.stride - 2 * s.pad + s.kernel;
    }
    return (in + 2 * s.pad - s.kernel) / s.stride + 1;
}

std::vector<float> Wave(size_t count) {
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i) {
        values[i] = 0.01f * static_cast<float>(static_cast<int>(i % 61) - 30);
    }
    return values;
}

krni::RawBuffer FloatBuffer(std::vector<float> values) {
    krni::RawBuffer buffer(static_cast<int>(values.size() * sizeof(float)), reinterpret_cast<char*>(values.data()));
    buffer.SetDataType(krni::DATA_TYPE_FLOAT);
    return buffer;
}

void BM_MetalConvLayer(benchmark::State& state) {
    const ConvShape& s = kShapes[state.range(0)];
    krni::AbstractDevice* device = krni::GetDevice(krni::DEVICE_METAL);
    std::unique_ptr<krni::Context> context(device ? device->CreateContext(0) : nullptr);
    if (!context || context->LoadLibrary({NIMBO_METAL_LIBRARY}) != krni::KRN_OK) {
        return state.SkipWithError("the project's shader library did not load");
    }
    auto param = std::make_shared<krni::ConvLayerParam>();
    param->name = "conv";
    param->kernels = {s.kernel, s.kernel};
    param->strides = {s.stride, s.stride};
    param->dilations = {1, 1};
    param->pads = {s.pad, s.pad, s.pad, s.pad};
    param->group = s.group;
    param->has_bias = 1;
    param->activation_type = 1;
    const bool deconv = s.type == krni::LAYER_DECONVOLUTION;
    krni::ConvLayerResource resource;
    resource.filter_handle =
        FloatBuffer(Wave(static_cast<size_t>(deconv ? s.ic * (s.oc / s.group) : s.oc * (s.ic / s.group)) * s.kernel *
                         s.kernel));
    resource.bias_handle = FloatBuffer(Wave(static_cast<size_t>(s.oc)));

    krni::BlobDesc desc;
    desc.device_type = krni::DEVICE_METAL;
    desc.data_type = krni::DATA_TYPE_HALF;
    desc.data_format = krni::DATA_FORMAT_NC4HW4;
    desc.dims = {1, s.ic, s.ih, s.iw};
    krni::Blob input(desc, true);
    desc.dims = {1, s.oc, OutputExtent(s, s.ih), OutputExtent(s, s.iw)};
    krni::Blob output(desc, true);
    std::vector<krni::Blob*> inputs = {&input}, outputs = {&output};
    std::unique_ptr<krni::AbstractLayerAcc> acc(device->CreateLayerAcc(s.type));
    if (!acc || acc->Init(context.get(), param.get(), &resource, inputs, outputs) != krni::KRN_OK) {
        return state.SkipWithError("the acceleration did not initialise");
    }
    for (auto _ : state) {
        context->OnInstanceForwardBegin();
        const krni::Status status = acc->Forward(inputs, outputs);
        context->OnInstanceForwardEnd();
        if (status != krni::KRN_OK || context->Synchronize() != krni::KRN_OK) {
            return state.SkipWithError("the forward failed");
        }
    }
    const double macs = static_cast<double>(desc.dims[1]) * desc.dims[2] * desc.dims[3] * (s.ic / s.group) *
                        s.kernel * s.kernel;
    state.counters["MMAC"] = macs / 1e6;
}
BENCHMARK(BM_MetalConvLayer)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

}  // namespace
