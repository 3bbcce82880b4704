#ifndef KRN_INTERPRETER_LAYER_PARAM_CONCAT_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_CONCAT_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

struct ConcatLayerParam : public LayerParam {
    // Axis the inputs are joined along; the layer normalises a negative one in
    // the acc's copy of the record at every shape step.
    int axis = 1;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "ConcatLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_CONCAT_LAYER_PARAM_H_
