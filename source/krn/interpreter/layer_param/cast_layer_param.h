#ifndef KRN_INTERPRETER_LAYER_PARAM_CAST_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_CAST_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// Converts the elements to another DataType.
struct CastLayerParam : public LayerParam {
    // DataType of the outputs, stored by the coder as the model gives it; the
    // layer refuses a value that names no data type.
    int to = 0;
    // DataType of the input; never in the model: the layer sets it.
    int from = 0;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "CastLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_CAST_LAYER_PARAM_H_
