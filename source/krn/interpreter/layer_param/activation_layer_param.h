#ifndef KRN_INTERPRETER_LAYER_PARAM_ACTIVATION_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_ACTIVATION_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// x for x >= 0, alpha * (e^x - 1) below.
struct EluLayerParam : public LayerParam {
    float alpha = 1.0f;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "EluLayerParam"); }
};

// a * min(1, max(0, b * alpha + beta)) for operands a and b (b is a again when
// the layer has one input). The broadcast fields of the base are not stored in
// the text format and keep their defaults there.
struct HardSwishLayerParam : public MultidirBroadcastLayerParam {
    float alpha = 1.0f;
    float beta  = 0.0f;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "HardSwishLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_ACTIVATION_LAYER_PARAM_H_
