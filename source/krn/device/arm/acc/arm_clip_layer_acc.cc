/*
 * Limits a float tensor to the bounds held by the layer parameter, working on four lanes at a
 * time. DoForward turns away a missing parameter, a missing output and non-float data, then takes
 * the element count from ArmElementwiseCount, and reaches the blobs' memory only once that
 * succeeds.
 */
#include "krn/device/arm/acc/arm_clip_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/arm/acc/KRNVector.h"
#include "krn/device/arm/acc/arm_unary_layer_acc.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"

namespace krni {

ArmClipLayerAcc::~ArmClipLayerAcc() = default;

Status ArmClipLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ClipLayerParam*>(param_);
    if (!param) {
        LOGE("Error: layer param is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: layer param is nil");
    }
    if (outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "Error: element-wise layer needs an input and an output");
    }
    const DataType data_type = outputs[0]->GetBlobDesc().data_type;
    if (data_type == DATA_TYPE_INT8) {
        LOGE("Error: layer acc dont support datatype: %d\n", static_cast<int>(data_type));
        return Status(KRNERR_MODEL_ERR, "Error: layer acc dont support datatype");
    }
    if (data_type != DATA_TYPE_FLOAT) {
        LOGE("Error: ArmClipLayerAcc dont support datatype: %d\n", static_cast<int>(data_type));
        return Status(KRNERR_MODEL_ERR, "Error: ArmClipLayerAcc dont support datatype");
    }
    long count = 0;
    RETURN_ON_NEQ(ArmElementwiseCount(inputs, outputs, &count), KRN_OK);
    const float* src = reinterpret_cast<const float*>(GetBlobHandlePtr(inputs[0]->GetHandle()));
    float* dst = reinterpret_cast<float*>(GetBlobHandlePtr(outputs[0]->GetHandle()));
    const Float4 low(param->min);
    const Float4 high(param->max);
    // No scalar tail follows: count / 4 drops a remainder, so a count of 10 would cover 8
    // elements. The loop relies on NC4HW4 storage, whose channels are padded to groups of four.
    for (long g = 0; g < count / 4; ++g) {
        // The upper bound goes first, so the lower one wins when they cross: with min 6 and max 2,
        // a 4 becomes 2 and then 6.
        Float4::save(dst + 4 * g, Float4::clamp_below(Float4::clamp_above(Float4::load(src + 4 * g), high), low));
    }
    return Status();
}

bool ArmClipLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT;
}

REGISTER_ARM_ACC(ArmClipLayerAcc, LAYER_CLIP);
REGISTER_ARM_LAYOUT(LAYER_CLIP, DATA_FORMAT_NC4HW4);

}  // namespace krni
