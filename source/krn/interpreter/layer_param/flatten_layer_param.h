#ifndef KRN_INTERPRETER_LAYER_PARAM_FLATTEN_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_FLATTEN_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// Two output dims: the product of the input dims before `axis`, and of those from `axis` on.
struct FlattenLayerParam : public LayerParam {
    int axis = 1;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "FlattenLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_FLATTEN_LAYER_PARAM_H_
