#ifndef KRN_INTERPRETER_LAYER_PARAM_UNSQUEEZE_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_UNSQUEEZE_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/squeeze_layer_param.h"

namespace krni {

// `axes` are the positions at which a dim of 1 is inserted (negative: from the end).
struct UnsqueezeLayerParam : public SqueezeLayerParam {
    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "UnsqueezeLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_UNSQUEEZE_LAYER_PARAM_H_
