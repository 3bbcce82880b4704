/*
 * Makes up filter, bias and quantization buffers for the convolution family from the layer's
 * parameters and the channel count of its first input, and converts existing ones from half to
 * float. Two file-local functions do the work; the one_d flag, fixed by the calling class, drops
 * the zero points and limits the filter to one kernel extent. The filter's element count is worked
 * out before any buffer is filled, and the record goes to the caller only after the last buffer
 * succeeded.
 */
#include <cstdint>
#include <memory>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/interpreter/layer_resource_generator/layer_resource_generator.h"

namespace krni {

namespace {

// Filter oc x ic x kw [x kh] / group; for 2-D kernels on a five-dims input
// with three extents, times kd. Quantized layers: int8 filter, int32 bias
// (whatever has_bias says), float scales and, except 1-D, int8 zero points;
// float layers: float filter and, with has_bias, a float bias.
Status GenConvResource(LayerParam* param, std::vector<Blob*>& inputs, bool one_d, LayerResource** resource) {
    auto* p = dynamic_cast<ConvLayerParam*>(param);
    if (!p) {
        return ParamIsNil();
    }
    int channels = 0;
    RETURN_ON_NEQ(GetInputChannels(inputs, channels), KRN_OK);
    const size_t axes = one_d ? 1 : 2;
    // The group is a divisor below and kernels is indexed up to axes, so both are checked before
    // use.
    if (p->group <= 0 || p->kernels.size() < axes) {
        return Status(KRNERR_PARAM_ERR, "convolution group or kernels are invalid");
    }
    // With 64 output channels, 32 input channels, a 3 x 3 kernel and group 2, the steps below give
    // 64 x 32 x 9 = 18432, then 18432 / 2 = 9216 elements.
    int64_t count = p->output_channel;
    RETURN_ON_NEQ(MultiplyCount(count, channels), KRN_OK);
    for (size_t i = 0; i < axes; ++i) {
        RETURN_ON_NEQ(MultiplyCount(count, p->kernels[i]), KRN_OK);
    }
    count /= p->group;
    // Both conditions must hold: three kernel extents on a four-dims input still give a filter of
    // kw x kh. Multiplying after the division changes nothing as long as the group divides the
    // count exactly.
    if (!one_d && inputs[0]->GetBlobDesc().dims.size() == 5 && p->kernels.size() == 3) {
        RETURN_ON_NEQ(MultiplyCount(count, p->kernels[2]), KRN_OK);
    }

    auto r = std::make_unique<ConvLayerResource>();
    const int64_t oc = p->output_channel;
    if (p->quantized) {
        RETURN_ON_NEQ(RandomBuffer(count, DATA_TYPE_INT8, 8, r->filter_handle), KRN_OK);
        RETURN_ON_NEQ(RandomBuffer(oc, DATA_TYPE_INT32, 8, r->bias_handle), KRN_OK);
        RETURN_ON_NEQ(UniformBuffer(oc, r->scale_handle), KRN_OK);
        if (!one_d) {
            RETURN_ON_NEQ(NewBuffer(oc, DATA_TYPE_INT8, r->zero_point_handle), KRN_OK);
        }
    } else {
        RETURN_ON_NEQ(RandomBuffer(count, DATA_TYPE_FLOAT, 1, r->filter_handle), KRN_OK);
        // Without has_bias the bias handle stays as the new record started out.
        if (p->has_bias != 0) {
            RETURN_ON_NEQ(RandomBuffer(oc, DATA_TYPE_FLOAT, 1, r->bias_handle), KRN_OK);
        }
    }
    *resource = r.release();
    return Status();
}

// 1-D resources carry no zero points.
Status ConvertConvResource(LayerResource* source, bool one_d, LayerResource** result) {
    auto* s = dynamic_cast<ConvLayerResource*>(source);
    if (!s) {
        return ParamIsNil();
    }
    auto* r = new ConvLayerResource();
    // The layout of the filter does not change with its element type.
    r->filter_format = s->filter_format;
    r->filter_handle = ConvertHalfHandle(s->filter_handle);
    r->scale_handle = ConvertHalfHandle(s->scale_handle);
    // For a 1-D layer the new record's zero points keep their default, even if the source holds
    // some.
    if (!one_d) {
        r->zero_point_handle = ConvertHalfHandle(s->zero_point_handle);
    }
    r->bias_handle = ConvertHalfHandle(s->bias_handle);
    *result = r;
    return Status();
}

}  // namespace

// Convolution, deconvolution and 3-D convolution.
class ConvolutionLayerResourceGenerator : public LayerResourceGenerator {
public:
    Status GenLayerResource(LayerParam* param, LayerResource** resource, std::vector<Blob*>& inputs) override {
        return GenConvResource(param, inputs, false, resource);
    }
    Status ConvertResourceHalfToFloat(LayerResource* source, LayerResource** result) override {
        return ConvertConvResource(source, false, result);
    }
};

class DeconvolutionLayerResourceGenerator : public ConvolutionLayerResourceGenerator {};
class Convolution3DLayerResourceGenerator : public ConvolutionLayerResourceGenerator {};

// Differs from the class above only in passing one_d as true, in both methods, so that generated
// and converted records alike lack zero points.
class Convolution1DLayerResourceGenerator : public LayerResourceGenerator {
public:
    Status GenLayerResource(LayerParam* param, LayerResource** resource, std::vector<Blob*>& inputs) override {
        return GenConvResource(param, inputs, true, resource);
    }
    Status ConvertResourceHalfToFloat(LayerResource* source, LayerResource** result) override {
        return ConvertConvResource(source, true, result);
    }
};

REGISTER_LAYER_RESOURCE(ConvolutionLayerResourceGenerator, LAYER_CONVOLUTION);
REGISTER_LAYER_RESOURCE(DeconvolutionLayerResourceGenerator, LAYER_DECONVOLUTION);
REGISTER_LAYER_RESOURCE(Convolution1DLayerResourceGenerator, LAYER_CONVOLUTION_1D);
REGISTER_LAYER_RESOURCE(Convolution3DLayerResourceGenerator, LAYER_CONVOLUTION_3D);

}  // namespace krni
