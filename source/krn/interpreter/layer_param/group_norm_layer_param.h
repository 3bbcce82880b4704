#ifndef KRN_INTERPRETER_LAYER_PARAM_GROUP_NORM_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_GROUP_NORM_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// Group norm has no weight record: its scale and bias arrive as layer inputs.
struct GroupNormLayerParam : public LayerParam {
    // Number of channel groups.
    int group = 0;
    // Added to the variance.
    float eps = 1e-5f;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "GroupNormLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_GROUP_NORM_LAYER_PARAM_H_
