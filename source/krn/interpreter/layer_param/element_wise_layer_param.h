#ifndef KRN_INTERPRETER_LAYER_PARAM_ELEMENT_WISE_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_ELEMENT_WISE_LAYER_PARAM_H_

#include <memory>

#include "krn/core/common.h"
#include "krn/interpreter/layer_param/layer_param.h"
#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// Base of the element-wise records; never built on its own.
struct ElementWiseLayerParam : public LayerParam {
    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "ElementWiseLayerParam"); }
};

// Binary layers whose operands broadcast against each other, one of them
// possibly a constant of the binary model (EltwiseLayerResource).
struct MultidirBroadcastLayerParam : public ElementWiseLayerParam {
    // How each operand broadcasts against the output; -1 until the layer's
    // shape inference sets it. Not part of the text format.
    int input0_broadcast_type = -1;
    int input1_broadcast_type = -1;
    // Operand position of the constant when there is one: 1 the constant is
    // the second operand, 0 the first. The layer refuses other values.
    int weight_input_index = 1;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "MultidirBroadcastLayerParam"); }
};

// The constant operand of a binary layer.
struct EltwiseLayerResource : public LayerResource {
    // Values, data type and, when the stored record carries them, dims.
    RawBuffer constant;
    // Shape under which the constant broadcasts. Never stored: the coders leave
    // it empty and the layer's shape inference or a graph rewrite fills it.
    DimsVector constant_shape;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_ELEMENT_WISE_LAYER_PARAM_H_
