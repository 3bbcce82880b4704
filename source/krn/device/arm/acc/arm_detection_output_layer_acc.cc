/*
 * Computes detection rows on NCHW float copies of the inputs and packs the result back into the
 * device layout. PlannedRows ties the steps together: NchwOutputCount turns it into a scratch size
 * and DoForward passes the same number to the kernel as its row limit, so both must keep using it.
 * Within DoForward the buffers are allocated first, then filled, computed on and packed.
 */
#include "krn/device/arm/acc/arm_detection_output_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/layer/detection_row_capacity.h"
#include "krn/utils/naive_compute/naive_detection.h"

namespace krni {

namespace {

// Rows the layer planned for these inputs; -1 when they cannot be read.
int PlannedRows(DetectionOutputLayerParam* param, const std::vector<Blob*>& inputs) {
    int rows = 0;
    // The size test must stay ahead of the capacity call, which reads inputs[0] and inputs[2].
    if (!param || inputs.size() < 3 ||
        DetectionOutputRowCapacity(*param, inputs[0]->GetBlobDesc().dims, inputs[2]->GetBlobDesc().dims, &rows) !=
            KRN_OK) {
        return -1;
    }
    return rows;
}

}  // namespace

ArmDetectionOutputLayerAcc::~ArmDetectionOutputLayerAcc() = default;

int64_t ArmDetectionOutputLayerAcc::NchwOutputCount(const std::vector<Blob*>& inputs, size_t index, Blob* output) {
    const int rows = PlannedRows(dynamic_cast<DetectionOutputLayerParam*>(param_), inputs);
    // Seven values make a row, so 200 planned rows give 1400 elements. The product is taken in 64
    // bits; other outputs, or an unreadable plan, fall back to the base count.
    return index == 0 && rows >= 0 ? int64_t(rows) * 7 : ArmNchwLayerAcc::NchwOutputCount(inputs, index, output);
}

Status ArmDetectionOutputLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<DetectionOutputLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // The kernel writes no more rows than the layer planned for; the scratch holds them.
    const int rows = PlannedRows(param, inputs);
    // Zero rows pass this test; only the -1 of PlannedRows is refused.
    if (rows < 0 || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "DetectionOutputLayer has invalid inputs or outputs");
    }
    RETURN_ON_NEQ(AllocConvertBuffer(inputs, outputs), KRN_OK);
    if (outputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        return Status(KRNERR_LAYER_ERR, "NO IMPLEMENT data type");
    }
    UnPackInputs<float>(inputs);
    RETURN_ON_NEQ(NaiveDetectionOutput(GetNchwBlobVector(nchw_blob_in_), GetNchwBlobVector(nchw_blob_out_), param, rows),
                  KRN_OK);
    PackOutputs<float>(outputs);
    return Status();
}

bool ArmDetectionOutputLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT;
}

REGISTER_ARM_ACC(ArmDetectionOutputLayerAcc, LAYER_DETECTION_OUTPUT);
REGISTER_ARM_LAYOUT(LAYER_DETECTION_OUTPUT, DATA_FORMAT_NC4HW4);

}  // namespace krni
