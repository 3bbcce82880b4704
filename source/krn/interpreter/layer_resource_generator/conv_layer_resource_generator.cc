#include <cstdint>
#include <memory>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/interpreter/layer_resource_generator/layer_resource_generator.h"

namespace krni {

namespace {

// Filter element count oc x ic x k[0] x ... x k[axes - 1] / group, and the
// first input's dims, for a convolution of `axes` kernel extents.
Status FilterCount(ConvLayerParam* p, std::vector<Blob*>& inputs, size_t axes, int64_t& count, DimsVector& dims) {
    int channels = 0;
    RETURN_ON_NEQ(GetInputChannels(inputs, channels), KRN_OK);
    if (p->group <= 0 || p->kernels.size() < axes) {
        return Status(KRNERR_PARAM_ERR, "convolution group or kernels are invalid");
    }
    dims  = inputs[0]->GetBlobDesc().dims;
    count = p->output_channel;
    RETURN_ON_NEQ(MultiplyCount(count, channels), KRN_OK);
    for (size_t i = 0; i < axes; ++i) {
        RETURN_ON_NEQ(MultiplyCount(count, p->kernels[i]), KRN_OK);
    }
    count /= p->group;
    return Status();
}

// Int8 filter, int32 bias (whatever has_bias says) and float scales; float
// filter and, with has_bias, a float bias otherwise.
Status MakeConvResource(ConvLayerParam* p, int64_t count, bool with_zero_point, LayerResource** resource) {
    auto r = std::make_unique<ConvLayerResource>();
    const int64_t oc = p->output_channel;
    if (p->quantized) {
        RETURN_ON_NEQ(RandomBuffer(count, DATA_TYPE_INT8, 8, r->filter_handle), KRN_OK);
        RETURN_ON_NEQ(RandomBuffer(oc, DATA_TYPE_INT32, 8, r->bias_handle), KRN_OK);
        RETURN_ON_NEQ(UniformBuffer(oc, r->scale_handle), KRN_OK);
        if (with_zero_point) {
            RETURN_ON_NEQ(NewBuffer(oc, DATA_TYPE_INT8, r->zero_point_handle), KRN_OK);
        }
    } else {
        RETURN_ON_NEQ(RandomBuffer(count, DATA_TYPE_FLOAT, 1, r->filter_handle), KRN_OK);
        if (p->has_bias != 0) {
            RETURN_ON_NEQ(RandomBuffer(oc, DATA_TYPE_FLOAT, 1, r->bias_handle), KRN_OK);
        }
    }
    *resource = r.release();
    return Status();
}

Status ConvertConvResource(LayerResource* source, bool with_zero_point, LayerResource** result) {
    auto* s = dynamic_cast<ConvLayerResource*>(source);
    if (!s) {
        return ParamIsNil();
    }
    auto* r = new ConvLayerResource();
    // The layout of the filter does not change with its element type.
    r->filter_format = s->filter_format;
    r->filter_handle = ConvertHalfHandle(s->filter_handle);
    r->scale_handle  = ConvertHalfHandle(s->scale_handle);
    if (with_zero_point) {
        r->zero_point_handle = ConvertHalfHandle(s->zero_point_handle);
    }
    r->bias_handle = ConvertHalfHandle(s->bias_handle);
    *result        = r;
    return Status();
}

}  // namespace

// Convolution, deconvolution and 3-D convolution: filter oc x ic x kw x kh /
// group, times kd for a five-dims input with three kernel extents.
class ConvolutionLayerResourceGenerator : public LayerResourceGenerator {
public:
    Status GenLayerResource(LayerParam* param, LayerResource** resource, std::vector<Blob*>& inputs) override {
        auto* p = dynamic_cast<ConvLayerParam*>(param);
        if (!p) {
            return ParamIsNil();
        }
        int64_t count = 0;
        DimsVector dims;
        RETURN_ON_NEQ(FilterCount(p, inputs, 2, count, dims), KRN_OK);
        if (dims.size() == 5 && p->kernels.size() == 3) {
            RETURN_ON_NEQ(MultiplyCount(count, p->kernels[2]), KRN_OK);
        }
        return MakeConvResource(p, count, true, resource);
    }

    Status ConvertResourceHalfToFloat(LayerResource* source, LayerResource** result) override {
        return ConvertConvResource(source, true, result);
    }
};

class DeconvolutionLayerResourceGenerator : public ConvolutionLayerResourceGenerator {};
class Convolution3DLayerResourceGenerator : public ConvolutionLayerResourceGenerator {};

// 1-D convolution: filter oc x ic x k / group; quantized layers get no zero
// points.
class Convolution1DLayerResourceGenerator : public LayerResourceGenerator {
public:
    Status GenLayerResource(LayerParam* param, LayerResource** resource, std::vector<Blob*>& inputs) override {
        auto* p = dynamic_cast<ConvLayerParam*>(param);
        if (!p) {
            return ParamIsNil();
        }
        int64_t count = 0;
        DimsVector dims;
        RETURN_ON_NEQ(FilterCount(p, inputs, 1, count, dims), KRN_OK);
        return MakeConvResource(p, count, false, resource);
    }

    Status ConvertResourceHalfToFloat(LayerResource* source, LayerResource** result) override {
        return ConvertConvResource(source, false, result);
    }
};

REGISTER_LAYER_RESOURCE(ConvolutionLayerResourceGenerator, LAYER_CONVOLUTION);
REGISTER_LAYER_RESOURCE(DeconvolutionLayerResourceGenerator, LAYER_DECONVOLUTION);
REGISTER_LAYER_RESOURCE(Convolution1DLayerResourceGenerator, LAYER_CONVOLUTION_1D);
REGISTER_LAYER_RESOURCE(Convolution3DLayerResourceGenerator, LAYER_CONVOLUTION_3D);

}  // namespace krni
