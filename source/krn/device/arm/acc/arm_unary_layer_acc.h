#ifndef KRN_DEVICE_ARM_ACC_ARM_UNARY_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_UNARY_LAYER_ACC_H_

#include <memory>
#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"
#include "krn/device/arm/acc/arm_unary_operator.h"

namespace krni {

// NC4HW4 or NHWC4: the layouts that keep channels in groups of four.
bool IsArmPackedFormat(DataFormat format);

// Elements of a packed blob of these dims as the element-wise kernels walk
// it: N * ceil(C/4) * plane * 4, a missing N or C counting as 1.
long ArmPackedCount(const DimsVector& dims);

// The packed count of output 0 after checking that both blobs are packed and
// input 0 covers output 0 with elements of the same size, so a kernel reading input 0 over the output's
// extent stays inside it. 0x3000 otherwise.
Status ArmElementwiseCount(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs, long* count);

// Base of the 23 one-operand element-wise accelerations: walks input 0 four
// lanes at a time (pad lanes included) through the member's operator and
// writes output 0, whose pad lanes the base Forward then zeroes; input and
// output may share memory. Float and bfloat16 (DataTypeSupported: the layer
// refuses others when the instance is made).
class ArmUnaryLayerAcc : public ArmLayerAcc {
public:
    explicit ArmUnaryLayerAcc(std::shared_ptr<arm_unary_operator> op);
    ~ArmUnaryLayerAcc() override;

    // The base Init, then the operator's Init with the layer param.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;

protected:
    // Apply under precision 1 (high), ApplyFast otherwise; the context is
    // read on every call.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Float and bfloat16, which DoForward computes.
    bool DataTypeSupported(DataType data_type) override;

    std::shared_ptr<arm_unary_operator> op_;
};

// One subclass per layer type; its constructor creates the operator.
#define DECLARE_ARM_UNARY_ACC(class_name) \
    class class_name : public ArmUnaryLayerAcc { \
    public:                                  \
        class_name();                        \
        ~class_name() override;              \
    }

DECLARE_ARM_UNARY_ACC(ArmRelu6LayerAcc);
DECLARE_ARM_UNARY_ACC(ArmFloorLayerAcc);
DECLARE_ARM_UNARY_ACC(ArmCeilLayerAcc);
DECLARE_ARM_UNARY_ACC(ArmSigmoidLayerAcc);
DECLARE_ARM_UNARY_ACC(ArmSoftplusLayerAcc);
DECLARE_ARM_UNARY_ACC(ArmEluLayerAcc);
DECLARE_ARM_UNARY_ACC(ArmLogSigmoidLayerAcc);
DECLARE_ARM_UNARY_ACC(ArmExpLayerAcc);
DECLARE_ARM_UNARY_ACC(ArmSeluLayerAcc);
DECLARE_ARM_UNARY_ACC(ArmHardSigmoidLayerAcc);
DECLARE_ARM_UNARY_ACC(ArmReciprocalLayerAcc);
DECLARE_ARM_UNARY_ACC(ArmNegLayerAcc);
DECLARE_ARM_UNARY_ACC(ArmTanhLayerAcc);
DECLARE_ARM_UNARY_ACC(ArmTanLayerAcc);
DECLARE_ARM_UNARY_ACC(ArmAtanLayerAcc);
DECLARE_ARM_UNARY_ACC(ArmSinLayerAcc);
DECLARE_ARM_UNARY_ACC(ArmAsinLayerAcc);
DECLARE_ARM_UNARY_ACC(ArmCosLayerAcc);
DECLARE_ARM_UNARY_ACC(ArmAcosLayerAcc);
DECLARE_ARM_UNARY_ACC(ArmLogLayerAcc);
DECLARE_ARM_UNARY_ACC(ArmSqrtLayerAcc);
DECLARE_ARM_UNARY_ACC(ArmRsqrtLayerAcc);
DECLARE_ARM_UNARY_ACC(ArmAbsLayerAcc);

#undef DECLARE_ARM_UNARY_ACC

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_UNARY_LAYER_ACC_H_
