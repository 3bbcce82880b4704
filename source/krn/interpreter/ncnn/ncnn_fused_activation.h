#ifndef KRN_INTERPRETER_NCNN_NCNN_FUSED_ACTIVATION_H_
#define KRN_INTERPRETER_NCNN_NCNN_FUSED_ACTIVATION_H_

#include <string>

#include "krn/core/status.h"
#include "krn/interpreter/ncnn/ncnn_param_utils.h"

namespace krni {
namespace ncnn {

// The activation an ncnn convolution, deconvolution or inner-product line
// fuses (id 9, its parameters in the float array id 10), in the engine's
// terms. ncnn's codes are not the engine's: ncnn 2 is a leaky ReLU, the
// engine's 2 is ReLU6.
struct FusedActivation {
    // The engine's activation code the layer applies itself: 0 none, 1 ReLU,
    // 2 ReLU6.
    int fused_code = 0;
    // Otherwise the ncnn layer that follows the layer and computes it
    // ("ReLU", "Clip", "Sigmoid" or "HardSwish") with its parameters, the
    // texts of id 10 as they stand; an empty name for none.
    std::string layer_type;
    ParamDict layer_params;
};

// Translates the fused activation of a line of the ncnn layer `ncnn_name`.
// Convolutions and deconvolutions keep none, ReLU and clip [0, 6] as their
// own code; the inner product has no activation code, so everything but none
// becomes a layer. Names without fused activations give none. A code without
// an engine layer gives 0x1002 "ncnn activation type <code> (<kind>) is not
// supported now"; a code short of its parameters 0x1002 "ncnn activation type
// <code> (<kind>) needs <n> parameters in id 10".
Status TranslateFusedActivation(const std::string& ncnn_name, const ParamDict& param_dict, FusedActivation* activation);

}  // namespace ncnn
}  // namespace krni

#endif  // KRN_INTERPRETER_NCNN_NCNN_FUSED_ACTIVATION_H_
