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
// (without int8 scales; negative pads and SAME markers refused), plus 18/19
// output pad right/bottom (kept as end pads shortened by them) and 20/21
// output width/height (refused). Weights as for convolution.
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
        RETURN_ON_NEQ(CheckNcnnFilterCount(type_name, *p), KRN_OK);
        // An output size's rows and columns depend on how ncnn places it
        // against the pads; refused rather than guessed.
        if (GetInt(param_dict, 20, 0) != 0 || GetInt(param_dict, 21, 0) != 0) {
            LOGE("ncnn deconv %s: output_w/output_h are not supported\n", type_name.c_str());
            return Status(KRNERR_PARAM_ERR, "ncnn deconv output_w/output_h are not supported");
        }
        // ncnn's SAME markers (-233, -234) and other negative pads would
        // give a size the file does not mean.
        for (int pad : p->pads) {
            if (pad < 0) {
                LOGE("ncnn deconv %s: negative pad %d is not supported\n", type_name.c_str(), pad);
                return Status(KRNERR_PARAM_ERR, "ncnn deconv negative pads are not supported");
            }
        }
        // An output pad adds rows and columns at the end that no input
        // reaches: it shortens the end pad, below 0 when it outgrows it.
        const int output_pad_right = GetInt(param_dict, 18, 0);
        const int output_pad_bottom = GetInt(param_dict, 19, output_pad_right);
        if (output_pad_right < 0 || output_pad_bottom < 0) {
            return Status(KRNERR_PARAM_ERR, "ncnn deconv output pad is negative");
        }
        // Both terms are non-negative ints: the difference fits.
        p->pads[1] -= output_pad_right;
        p->pads[3] -= output_pad_bottom;
        p->pad_type = -1;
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
