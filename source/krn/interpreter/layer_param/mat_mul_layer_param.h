#ifndef KRN_INTERPRETER_LAYER_PARAM_MAT_MUL_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_MAT_MUL_LAYER_PARAM_H_

#include <memory>

#include "krn/core/common.h"
#include "krn/interpreter/layer_param/layer_param.h"
#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

struct MatMulLayerParam : public LayerParam {
    // With one layer input: 0 the weight is the first operand, 1 the second.
    // Ignored with two inputs.
    int weight_position = -1;
    // Operand dims, filled by the layer's shape inference.
    DimsVector matrix_a_dims;
    DimsVector matrix_b_dims;
    int reserved = 0;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "MatMulLayerParam"); }
};

struct MatMulLayerResource : public LayerResource {
    // The constant operand.
    RawBuffer weight;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_MAT_MUL_LAYER_PARAM_H_
