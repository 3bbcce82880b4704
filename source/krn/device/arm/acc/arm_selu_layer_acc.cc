/*
 * Copies the SELU constants from the layer's param into an operator object, which the layer's
 * constructor hands to the shared unary layer.
 */
#include "krn/core/macro.h"
#include "krn/device/arm/acc/arm_unary_layer_acc.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"

namespace krni {

Status arm_selu_operator::Init(LayerParam* param) {
    // A null param and one of another type both fail this cast, leaving alpha and gamma unset by
    // Init.
    auto* selu = dynamic_cast<SeluLayerParam*>(param);
    if (!selu) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    alpha = selu->alpha;
    gamma = selu->gamma;
    return Status();
}

ArmSeluLayerAcc::ArmSeluLayerAcc() : ArmUnaryLayerAcc(std::make_shared<arm_selu_operator>()) {}
ArmSeluLayerAcc::~ArmSeluLayerAcc() = default;

REGISTER_ARM_ACC(ArmSeluLayerAcc, LAYER_SELU);
REGISTER_ARM_LAYOUT(LAYER_SELU, DATA_FORMAT_NC4HW4);
REGISTER_ARM_BFP16(LAYER_SELU);

}  // namespace krni
