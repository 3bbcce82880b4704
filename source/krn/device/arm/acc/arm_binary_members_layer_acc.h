#ifndef KRN_DEVICE_ARM_ACC_ARM_BINARY_MEMBERS_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_BINARY_MEMBERS_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_binary_layer_acc.h"

namespace krni {

// Binary accelerations that only choose the operation: the base Init, then
// the class's op_type_ on success (a failed Init leaves it at add).
#define DECLARE_ARM_BINARY_MEMBER_ACC(class_name)                                                                  \
    class class_name : public ArmBinaryLayerAcc {                                                                 \
    public:                                                                                                       \
        ~class_name() override;                                                                                   \
        Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs, \
                    const std::vector<Blob*>& outputs) override;                                                  \
    }

DECLARE_ARM_BINARY_MEMBER_ACC(ArmSubLayerAcc);
DECLARE_ARM_BINARY_MEMBER_ACC(ArmMulLayerAcc);
DECLARE_ARM_BINARY_MEMBER_ACC(ArmDivLayerAcc);
DECLARE_ARM_BINARY_MEMBER_ACC(ArmMaxLayerAcc);
// Max and Min give NaN where either operand is NaN, in every path (float,
// bfloat16 and each Float4 lane).
DECLARE_ARM_BINARY_MEMBER_ACC(ArmMinLayerAcc);
// a * max(min(b * alpha + beta, 1), 0), alpha and beta from the
// HardSwishLayerParam; 0x1000 "Error: param is nil" for another record.
DECLARE_ARM_BINARY_MEMBER_ACC(ArmHardSwishLayerAcc);

#undef DECLARE_ARM_BINARY_MEMBER_ACC

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_BINARY_MEMBERS_LAYER_ACC_H_
