#ifndef KRN_INTERPRETER_LAYER_PARAM_LRN_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_LRN_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// Local response normalisation across channels.
struct LRNLayerParam : public LayerParam {
    // Scale of the window's sum of squares.
    float alpha = 0.0f;
    // Exponent.
    float beta = 0.0f;
    // Additive constant.
    float bias = 0.0f;
    // Window size in channels.
    int size = 0;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "LRNLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_LRN_LAYER_PARAM_H_
