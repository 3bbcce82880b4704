#ifndef KRN_INTERPRETER_LAYER_PARAM_ACTIVATION_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_ACTIVATION_LAYER_PARAM_H_

#include <cfloat>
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

// min(1, max(0, alpha * x + beta)).
struct HardSigmoidLayerParam : public LayerParam {
    float alpha = 1.0f;
    float beta  = 0.0f;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "HardSigmoidLayerParam"); }
};

// gamma * x for x > 0, gamma * alpha * (e^x - 1) otherwise.
struct SeluLayerParam : public LayerParam {
    float alpha = 0.0f;
    float gamma = 0.0f;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "SeluLayerParam"); }
};

// max(min, min(x, max)). Constant second and third inputs, when the model
// gives them, replace the bounds at shape inference.
struct ClipLayerParam : public LayerParam {
    float min = -FLT_MAX;
    float max = FLT_MAX;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "ClipLayerParam"); }
};

// (sign(x - alpha) + beta) / gamma; with the defaults a step from 0 through
// 0.5 to 1 at x = 1.
struct SignedMulLayerParam : public LayerParam {
    float alpha = 1.0f;
    float beta  = 1.0f;
    float gamma = 2.0f;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "SignedMulLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_ACTIVATION_LAYER_PARAM_H_
