#ifndef KRN_INTERPRETER_LAYER_PARAM_EXPAND_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_EXPAND_LAYER_PARAM_H_

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

struct ExpandLayerParam : public LayerParam {
    // Shape the input is broadcast against, aligned at the right.
    std::vector<int> shape;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "ExpandLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_EXPAND_LAYER_PARAM_H_
