#ifndef KRN_INTERPRETER_LAYER_PARAM_CONST_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_CONST_LAYER_PARAM_H_

#include <memory>

#include "krn/core/common.h"
#include "krn/interpreter/layer_param/layer_param.h"
#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// A stored tensor.
struct ConstLayerParam : public LayerParam {
    // In the order the model gives them.
    DimsVector dims;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "ConstLayerParam"); }
};

struct ConstLayerResource : public LayerResource {
    // The tensor's data with its data type (and dims when the record has them).
    RawBuffer constant;
};

// The fill value of a ConstantOfShape layer, whose dims come from input 0.
struct ConstantOfShapeLayerResource : public LayerResource {
    // One element; its data type becomes the output's.
    RawBuffer value;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_CONST_LAYER_PARAM_H_
