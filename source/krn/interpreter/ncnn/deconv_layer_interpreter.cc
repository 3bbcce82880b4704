#include <memory>
#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"
#include "krn/interpreter/ncnn/conv_layer_interpreter.h"
#include "krn/interpreter/ncnn/ncnn_fused_activation.h"

namespace krni {
namespace ncnn {

// "Deconvolution" and "DeconvolutionDepthWise". ncnn ids as for convolution
// (without int8 scales), plus 18/19 output pad right/bottom and 20/21 output
// width/height. Weights as for convolution.
class DeconvLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new ConvLayerParam();
        *param = p;
        const int kernel_w = GetInt(param_dict, 1, 0);
        p->kernels = {kernel_w, GetInt(param_dict, 11, kernel_w)};
        const int stride_w = GetInt(param_dict, 3, 1);
        p->strides = {stride_w, GetInt(param_dict, 13, stride_w)};
        const int pad_left = GetInt(param_dict, 4, 0);
        const int pad_top = GetInt(param_dict, 14, pad_left);
        p->pads = {pad_left, GetInt(param_dict, 15, pad_left), pad_top, GetInt(param_dict, 16, pad_top)};
        const int dilation_w = GetInt(param_dict, 2, 1);
        p->dilations = {dilation_w, GetInt(param_dict, 12, dilation_w)};
        p->output_channel = GetInt(param_dict, 0, 0);
        p->has_bias = GetInt(param_dict, 5, 0);
        p->weight_data_size = GetInt(param_dict, 6, 0);
        p->group = GetInt(param_dict, 7, 1);

        // ncnn's codes are not the engine's: translated, and an activation the
        // layer cannot fuse becomes a layer of its own that the reader adds.
        FusedActivation activation;
        RETURN_ON_NEQ(TranslateFusedActivation(type_name, param_dict, &activation), KRN_OK);
        p->activation_type = activation.fused_code;
        if (GetInt(param_dict, 20, 0) != 0 || GetInt(param_dict, 21, 0) != 0) {
            return Status(KRNERR_INVALID_NETCFG, "ncnn deconv with output hw is not supported now");
        }
        // An output pad is how ncnn reaches an output of input x stride; type 3
        // makes the layer compute exactly that, so the amounts are not kept.
        const bool output_pad = GetInt(param_dict, 18, 0) != 0 || GetInt(param_dict, 19, 0) != 0;
        p->pad_type = output_pad ? 3 : -1;
        return Status();
    }

    Status InterpretResource(Deserializer& deserializer, std::shared_ptr<LayerInfo> info,
                             LayerResource** resource) override {
        return ReadConvWeights(deserializer, info, resource, "layer param is nil: ConvLayerParam");
    }

    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(DeconvLayerInterpreter, Deconvolution);
REGISTER_NCNN_LAYER_INTERPRETER(DeconvLayerInterpreter, DeconvolutionDepthWise);

}  // namespace ncnn
}  // namespace krni
