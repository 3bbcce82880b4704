/*
 * Clamps negative elements to zero in one pass over a blob, choosing the loop by the input's data
 * type. The type is checked before the element count, so a refused type is never sized or written.
 * ReluGroups takes the float and bfloat16 cases and ReluInt8 the byte case.
 */
#include "krn/device/arm/acc/arm_relu_layer_acc.h"

#include "krn/device/arm/acc/KRNVector.h"
#include "krn/device/arm/acc/arm_unary_layer_acc.h"
#include "krn/device/arm/acc/compute/compute_int8.h"
#include "krn/device/arm/arm_util.h"

namespace krni {

namespace {

// Works for float and bfloat16 alike because the Float4 load and save overloads do the widening
// and narrowing. Arguments count groups of four lanes, so group 2 covers elements 8 to 11.
template <typename T>
void ReluGroups(const T* src, T* dst, long groups) {
    for (long g = 0; g < groups; ++g) {
        Float4::save(dst + 4 * g, Float4::clamp_below(Float4::load(src + 4 * g), Float4(0.0f)));
    }
}

}  // namespace

ArmReluLayerAcc::~ArmReluLayerAcc() = default;

bool ArmReluLayerAcc::KeepsPadLanesZero() const {
    return true;
}

Status ArmReluLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "Error: element-wise layer needs an input and an output");
    }
    const DataType data_type = inputs[0]->GetBlobDesc().data_type;
    if (data_type != DATA_TYPE_FLOAT && data_type != DATA_TYPE_BFP16 && data_type != DATA_TYPE_INT8) {
        return ArmDataTypeRefused("ReLU", data_type);
    }
    long count = 0;
    RETURN_ON_NEQ(ArmElementwiseCount(inputs, outputs, &count), KRN_OK);
    char* src = GetBlobHandlePtr(inputs[0]->GetHandle());
    char* dst = GetBlobHandlePtr(outputs[0]->GetHandle());
    if (data_type == DATA_TYPE_FLOAT) {
        ReluGroups(reinterpret_cast<const float*>(src), reinterpret_cast<float*>(dst), count / 4);
    } else if (data_type == DATA_TYPE_BFP16) {
        ReluGroups(reinterpret_cast<const bfp16_struct*>(src), reinterpret_cast<bfp16_struct*>(dst), count / 4);
    } else {
        // ReluInt8 takes the element count itself, not count / 4, and its destination comes first.
        ReluInt8(reinterpret_cast<int8_t*>(dst), reinterpret_cast<const int8_t*>(src), count);
    }
    return Status();
}

REGISTER_ARM_ACC(ArmReluLayerAcc, LAYER_RELU);
REGISTER_ARM_LAYOUT(LAYER_RELU, DATA_FORMAT_NC4HW4);
REGISTER_ARM_BFP16(LAYER_RELU);

}  // namespace krni
