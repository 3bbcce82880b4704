/*
 * Fills output 0 with generated prior boxes and their variances. DoForward has the generator build
 * the whole list in plain order, copies it into the bridge's NCHW buffer and has PackOutputs move
 * it to the packed output. The buffers must be set up before the copy and the packing must follow
 * it.
 */
#include "krn/device/arm/acc/arm_prior_box_layer_acc.h"

#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/prior_box_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/prior_box_utils.h"

namespace krni {

ArmPriorBoxLayerAcc::~ArmPriorBoxLayerAcc() = default;

Status ArmPriorBoxLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<PriorBoxLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    if (inputs.empty() || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "PriorBox output does not match the record");
    }
    // Sets up the nchw_blob_out_ entry that the copy below writes into.
    RETURN_ON_NEQ(AllocConvertBuffer(inputs, outputs), KRN_OK);
    if (outputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        return Status(KRNERR_LAYER_ERR, "NO IMPLEMENT data type");
    }
    // The generator reads only dims, so the packed blobs serve as they are.
    const std::vector<float> values = GeneratePriorBox(inputs, outputs, param);
    // The copy length comes from the generated list, not from the output, so a list longer than
    // the output's element count would overrun the buffer.
    if (static_cast<int64_t>(values.size()) != DimsVectorUtils::CheckedCount(outputs[0]->GetBlobDesc().dims)) {
        return Status(KRNERR_PARAM_ERR, "PriorBox output does not match the record");
    }
    std::memcpy(GetBlobHandlePtr(nchw_blob_out_[0]->GetHandle()), values.data(), values.size() * sizeof(float));
    PackOutputs<float>(outputs);
    return Status();
}

bool ArmPriorBoxLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT;
}

REGISTER_ARM_ACC(ArmPriorBoxLayerAcc, LAYER_PRIOR_BOX);
REGISTER_ARM_LAYOUT(LAYER_PRIOR_BOX, DATA_FORMAT_NC4HW4);

}  // namespace krni
