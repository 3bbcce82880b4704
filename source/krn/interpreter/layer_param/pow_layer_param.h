/*
 * Parameter record of a power function whose defaults leave the input unchanged: (1 * x + 0) ^ 1 =
 * x.
 */
#ifndef KRN_INTERPRETER_LAYER_PARAM_POW_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_POW_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// (scale * x + shift) ^ exponent.
struct PowLayerParam : public LayerParam {
    float exponent = 1.0f;
    float scale = 1.0f;
    float shift = 0.0f;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "PowLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_POW_LAYER_PARAM_H_
