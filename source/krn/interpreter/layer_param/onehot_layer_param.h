#ifndef KRN_INTERPRETER_LAYER_PARAM_ONEHOT_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_ONEHOT_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

struct OneHotLayerParam : public LayerParam {
    // Position of the new axis in the output; negative counts from the end (-1 appends).
    int axis = -1;
    // Extent of the new axis.
    int depth = -1;
    float value_off = 0.0f;
    float value_on = 1.0f;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "OneHotLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_ONEHOT_LAYER_PARAM_H_
