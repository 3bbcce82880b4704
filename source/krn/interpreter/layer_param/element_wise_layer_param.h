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

struct EltwiseLayerResource;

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
    // Shape under which the constant operand broadcasts at the present input
    // dims (its stored dims, or derived from its count); set by the layer's
    // shape inference, empty without a constant. It lives in the instance's own
    // record: the constant's resource is shared by every instance of a model,
    // which may run at other dims on other threads.
    DimsVector constant_dims;

    // constant_dims, else the buffer's own dims (empty when it has none): the
    // shape the layer's shape inference gave the constant (empty only for a
    // single value against a scalar), never the resource's constant_shape,
    // which that inference does not read either.
    DimsVector ConstantDims(const EltwiseLayerResource& resource) const;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "MultidirBroadcastLayerParam"); }
};

// The constant operand of a binary layer.
struct EltwiseLayerResource : public LayerResource {
    // Values, data type and, when the stored record carries them, dims.
    RawBuffer constant;
    // The shape a graph rewrite gave the constant (an ncnn MemoryData's
    // dims). Never stored: the coders leave it empty, and the layer's shape
    // does not read it: the shape a layer derives at its input's dims, from
    // the stored dims or the count, goes to its record (constant_dims).
    DimsVector constant_shape;
};

inline DimsVector MultidirBroadcastLayerParam::ConstantDims(const EltwiseLayerResource& resource) const {
    return constant_dims.empty() ? resource.constant.GetBufferDims() : constant_dims;
}

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_ELEMENT_WISE_LAYER_PARAM_H_
