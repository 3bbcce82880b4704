/*
 * Supplies the concrete operations on top of the shared binary acceleration. Each Init runs the
 * base Init and, once that succeeds, sets op_type_, by which the base's DoForward later picks its
 * kernel; hard swish also takes two coefficients from its param. The registrations at the end tie
 * each class to its layer type.
 */
#include "krn/device/arm/acc/arm_binary_members_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"

namespace krni {

// The operation can be set last because the base's constant packing and operand classification do
// not depend on it; it must be set before the first forward.
#define DEFINE_ARM_BINARY_MEMBER_ACC(class_name, op)                                                              \
    class_name::~class_name() = default;                                                                         \
    Status class_name::Init(Context* context, LayerParam* param, LayerResource* resource,                        \
                            const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {               \
        RETURN_ON_NEQ(ArmBinaryLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);              \
        op_type_ = op;                                                                                           \
        return Status();                                                                                         \
    }

DEFINE_ARM_BINARY_MEMBER_ACC(ArmSubLayerAcc, BINARY_OP_SUB)
DEFINE_ARM_BINARY_MEMBER_ACC(ArmMulLayerAcc, BINARY_OP_MUL)
DEFINE_ARM_BINARY_MEMBER_ACC(ArmDivLayerAcc, BINARY_OP_DIV)
DEFINE_ARM_BINARY_MEMBER_ACC(ArmMaxLayerAcc, BINARY_OP_MAX)
DEFINE_ARM_BINARY_MEMBER_ACC(ArmMinLayerAcc, BINARY_OP_MIN)

#undef DEFINE_ARM_BINARY_MEMBER_ACC

ArmHardSwishLayerAcc::~ArmHardSwishLayerAcc() = default;

Status ArmHardSwishLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                                  const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmBinaryLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    // The param has to satisfy two casts: the base Init already required a
    // MultidirBroadcastLayerParam.
    auto* hard_swish = dynamic_cast<HardSwishLayerParam*>(param);
    if (!hard_swish) {
        LOGE("Error: param is nil\n");
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    op_type_ = BINARY_OP_HARDSWISH;
    // With alpha 0.2 and beta 0.5, x = 1 gives 1 * 0.7 = 0.7, while x = 5 gives 5 * 1, as 1.5 is
    // clamped to 1.
    alpha_ = hard_swish->alpha;
    beta_ = hard_swish->beta;
    return Status();
}

// The NC4HW4 layout registered for each type is the one DoForward insists on for float and
// bfloat16 blobs.
REGISTER_ARM_ACC(ArmSubLayerAcc, LAYER_SUB);
REGISTER_ARM_LAYOUT(LAYER_SUB, DATA_FORMAT_NC4HW4);
REGISTER_ARM_ACC(ArmMulLayerAcc, LAYER_MUL);
REGISTER_ARM_LAYOUT(LAYER_MUL, DATA_FORMAT_NC4HW4);
REGISTER_ARM_ACC(ArmDivLayerAcc, LAYER_DIV);
REGISTER_ARM_LAYOUT(LAYER_DIV, DATA_FORMAT_NC4HW4);
REGISTER_ARM_ACC(ArmMaxLayerAcc, LAYER_MAXIMUM);
REGISTER_ARM_LAYOUT(LAYER_MAXIMUM, DATA_FORMAT_NC4HW4);
REGISTER_ARM_ACC(ArmMinLayerAcc, LAYER_MINIMUM);
REGISTER_ARM_LAYOUT(LAYER_MINIMUM, DATA_FORMAT_NC4HW4);
REGISTER_ARM_ACC(ArmHardSwishLayerAcc, LAYER_HARDSWISH);
REGISTER_ARM_LAYOUT(LAYER_HARDSWISH, DATA_FORMAT_NC4HW4);
REGISTER_ARM_BFP16(LAYER_SUB);
REGISTER_ARM_BFP16(LAYER_MUL);
REGISTER_ARM_BFP16(LAYER_DIV);
REGISTER_ARM_BFP16(LAYER_MAXIMUM);
REGISTER_ARM_BFP16(LAYER_MINIMUM);
REGISTER_ARM_BFP16(LAYER_HARDSWISH);

}  // namespace krni
