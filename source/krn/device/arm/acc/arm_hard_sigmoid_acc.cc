/*
 * Prepares the hard sigmoid operator, which the unary layer base class receives at construction,
 * and registers the layer for blocked data and bfloat16.
 */
#include "krn/core/macro.h"
#include "krn/device/arm/acc/arm_unary_layer_acc.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"

namespace krni {

Status arm_hard_sigmoid_operator::Init(LayerParam* param) {
    auto* hard_sigmoid = dynamic_cast<HardSigmoidLayerParam*>(param);
    if (!hard_sigmoid) {
        LOGE("Error: layer param is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error:  layer param is nil");
    }
    alpha = hard_sigmoid->alpha;
    // The limits below are derived from alpha and beta, so these are stored first.
    beta = hard_sigmoid->beta;
    // Where alpha * x + beta leaves [0, 1]; comparing x with them keeps NaN.
    lower = (-beta) / alpha;
    // With alpha 0.2 and beta 0.5, lower is -2.5 and upper is 2.5.
    upper = (1.0f - beta) / alpha;
    return Status();
}

ArmHardSigmoidLayerAcc::ArmHardSigmoidLayerAcc() : ArmUnaryLayerAcc(std::make_shared<arm_hard_sigmoid_operator>()) {}
ArmHardSigmoidLayerAcc::~ArmHardSigmoidLayerAcc() = default;

REGISTER_ARM_ACC(ArmHardSigmoidLayerAcc, LAYER_HARDSIGMOID);
REGISTER_ARM_LAYOUT(LAYER_HARDSIGMOID, DATA_FORMAT_NC4HW4);
REGISTER_ARM_BFP16(LAYER_HARDSIGMOID);

}  // namespace krni
