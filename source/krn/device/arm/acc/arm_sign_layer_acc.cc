/*
 * Maps float lanes to their sign, four at a time, with two compare-and-select steps instead of
 * branches. The count is divided into groups of four, and lanes that fail both comparisons keep
 * their input value.
 */
#include "krn/device/arm/acc/arm_sign_layer_acc.h"

#include "krn/device/arm/acc/KRNVector.h"
#include "krn/device/arm/acc/arm_unary_layer_acc.h"
#include "krn/device/arm/arm_util.h"

namespace krni {

ArmSignLayerAcc::~ArmSignLayerAcc() = default;

Status ArmSignLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (outputs.empty() || outputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        return Status(KRNERR_MODEL_ERR, "Error: layer acc dont support datatype");
    }
    long count = 0;
    RETURN_ON_NEQ(ArmElementwiseCount(inputs, outputs, &count), KRN_OK);
    const float* src = reinterpret_cast<const float*>(GetBlobHandlePtr(inputs[0]->GetHandle()));
    float* dst = reinterpret_cast<float*>(GetBlobHandlePtr(outputs[0]->GetHandle()));
    const Float4 zero(0.0f);
    for (long g = 0; g < count / 4; ++g) {
        const Float4 x = Float4::load(src + 4 * g);
        // Both comparisons test x, not t. For -3 the first select gives -1 and the second keeps
        // it; for 2.5 the first passes 2.5 on and the second replaces it with 1. NaN compares
        // false both times, so it falls through.
        const Float4 t = Float4::select(Float4::gt(zero, x), Float4(-1.0f), x);
        Float4::save(dst + 4 * g, Float4::select(Float4::gt(x, zero), Float4(1.0f), t));
    }
    return Status();
}

bool ArmSignLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT;
}

REGISTER_ARM_ACC(ArmSignLayerAcc, LAYER_SIGN);
REGISTER_ARM_LAYOUT(LAYER_SIGN, DATA_FORMAT_NC4HW4);

}  // namespace krni
