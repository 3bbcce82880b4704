/*
 * Provides the ELU layer by giving ArmUnaryLayerAcc an operator whose Init copies alpha from the
 * layer parameter, and fails when the parameter is of another type; running over the blobs is left
 * to that base class.
 */
#include "krn/core/macro.h"
#include "krn/device/arm/acc/arm_unary_layer_acc.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"

namespace krni {

Status arm_elu_operator::Init(LayerParam* param) {
    auto* elu = dynamic_cast<EluLayerParam*>(param);
    if (!elu) {
        LOGE("Error: layer param is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error:  layer param is nil");
    }
    alpha = elu->alpha;
    return Status();
}

ArmEluLayerAcc::ArmEluLayerAcc() : ArmUnaryLayerAcc(std::make_shared<arm_elu_operator>()) {}
ArmEluLayerAcc::~ArmEluLayerAcc() = default;

REGISTER_ARM_ACC(ArmEluLayerAcc, LAYER_ELU);
REGISTER_ARM_LAYOUT(LAYER_ELU, DATA_FORMAT_NC4HW4);
REGISTER_ARM_BFP16(LAYER_ELU);

}  // namespace krni
