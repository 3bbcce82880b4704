#ifndef KRN_INTERPRETER_LAYER_PARAM_PERMUTE_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_PERMUTE_LAYER_PARAM_H_

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

struct PermuteLayerParam : public LayerParam {
    // Output axis i is input axis orders[i]; the layer appends the missing axes.
    std::vector<int> orders;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "PermuteLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_PERMUTE_LAYER_PARAM_H_
