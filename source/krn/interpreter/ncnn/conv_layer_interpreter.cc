#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"
#include "krn/interpreter/ncnn/conv_layer_interpreter.h"
#include "krn/interpreter/ncnn/ncnn_fused_activation.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {
namespace ncnn {

namespace {

// ncnn's pad markers: all four -233 pads as SAME_UPPER, -234 as SAME_LOWER.
constexpr int kPadSameUpper = -233;
constexpr int kPadSameLower = -234;

bool AllPadsAre(const std::vector<int>& pads, int value) {
    for (int pad : pads) {
        if (pad != value) {
            return false;
        }
    }
    return true;
}

}  // namespace

// "Convolution" and "ConvolutionDepthWise" (the group count tells them apart).
// ncnn ids: 0 outputs, 1/11 kernel w/h, 2/12 dilation w/h, 3/13 stride w/h,
// 4/15/14/16 pads left, right, top, bottom, 5 bias, 6 filter element count,
// 7 group, 8 int8 scales, 9 and 10 the fused activation and its parameters.
// Weights: the flagged filter, then one float bias per output.
class ConvLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        const int kernel_w = GetInt(param_dict, 1, 0);
        const int dilation_w = GetInt(param_dict, 2, 1);
        const int stride_w = GetInt(param_dict, 3, 1);
        const int pad_left = GetInt(param_dict, 4, 0);
        const int pad_top = GetInt(param_dict, 14, pad_left);

        auto* p = new ConvLayerParam();
        *param = p;
        p->output_channel = GetInt(param_dict, 0, 0);
        p->kernels = {kernel_w, GetInt(param_dict, 11, kernel_w)};
        p->dilations = {dilation_w, GetInt(param_dict, 12, dilation_w)};
        p->strides = {stride_w, GetInt(param_dict, 13, stride_w)};
        p->pads = {pad_left, GetInt(param_dict, 15, pad_left), pad_top, GetInt(param_dict, 16, pad_top)};
        p->has_bias = GetInt(param_dict, 5, 0);
        p->weight_data_size = GetInt(param_dict, 6, 0);
        p->group = GetInt(param_dict, 7, 1);

        // int8 layers carry scale arrays after the filter that nothing here
        // reads: every later layer's weights would be misread.
        if (GetInt(param_dict, 8, 0) != 0) {
            return Status(KRNERR_INVALID_NETCFG, "ncnn conv int8 is not supported now");
        }
        // ncnn's codes are not the engine's: translated, and an activation the
        // layer cannot fuse becomes a layer of its own that the reader adds.
        FusedActivation activation;
        RETURN_ON_NEQ(TranslateFusedActivation(type_name, param_dict, &activation), KRN_OK);
        p->activation_type = activation.fused_code;
        RETURN_ON_NEQ(CheckNcnnFilterCount(type_name, *p), KRN_OK);
        if (AllPadsAre(p->pads, kPadSameUpper)) {
            p->pad_type = 0;
        } else if (AllPadsAre(p->pads, kPadSameLower)) {
            return Status(KRNERR_INVALID_NETCFG, "ncnn conv padding mode same_lower is not supported now");
        } else {
            p->pad_type = -1;
        }
        return Status();
    }

    Status InterpretResource(Deserializer& deserializer, std::shared_ptr<LayerInfo> info,
                             LayerResource** resource) override {
        return ReadConvWeights(deserializer, info, resource, "conv layer param is nil: ConvLayerParam");
    }

    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

Status CheckNcnnFilterCount(const std::string& layer_type, const ConvLayerParam& param) {
    // Past INT_MAX the product stops at kCountOverflow, which no count fits.
    const int64_t per_input =
        DimsVectorUtils::CheckedProduct({param.output_channel, param.kernels[0], param.kernels[1]});
    if (!WeightCountFitsSomeInput(param.weight_data_size, per_input)) {
        LOGE("ncnn %s: filter count %lld does not fit %d outputs and a %dx%d kernel\n", layer_type.c_str(),
             static_cast<long long>(param.weight_data_size), param.output_channel, param.kernels[0],
             param.kernels[1]);
        return Status(KRNERR_PARAM_ERR, "ncnn convolution filter count does not fit its outputs and kernel");
    }
    return Status();
}

Status ReadConvWeights(Deserializer& deserializer, const std::shared_ptr<LayerInfo>& info, LayerResource** resource,
                       const char* nil_message) {
    auto* r = new ConvLayerResource();
    *resource = r;
    auto* p = LayerParamOf<ConvLayerParam>(info);
    if (!p) {
        return Status(KRNERR_LAYER_ERR, nil_message);
    }
    // Kept as stored: the flag decides float, half or int8, nothing is reordered.
    RETURN_ON_NEQ(deserializer.ReadWeightsWithFlag(r->filter_handle, p->weight_data_size), KRN_OK);
    if (p->has_bias != 0) {
        RETURN_ON_NEQ(deserializer.ReadFloats(r->bias_handle, p->output_channel), KRN_OK);
    }
    return Status();
}

REGISTER_NCNN_LAYER_INTERPRETER(ConvLayerInterpreter, Convolution);
REGISTER_NCNN_LAYER_INTERPRETER(ConvLayerInterpreter, ConvolutionDepthWise);

}  // namespace ncnn
}  // namespace krni
