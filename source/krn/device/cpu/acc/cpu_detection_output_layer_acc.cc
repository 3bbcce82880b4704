#include "krn/device/cpu/acc/cpu_detection_output_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/layer/detection_row_capacity.h"
#include "krn/utils/naive_compute/naive_detection.h"

namespace krni {

Status CpuDetectionOuputLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<DetectionOutputLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    if (inputs.size() < 3 || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "DetectionOutputLayer has invalid inputs or outputs");
    }
    // The rows the layer planned for, not output 0's dims: each run sets
    // those to its own row count.
    int rows = 0;
    RETURN_ON_NEQ(DetectionOutputRowCapacity(*param, inputs[0]->GetBlobDesc().dims, inputs[2]->GetBlobDesc().dims,
                                             &rows),
                  KRN_OK);
    return NaiveDetectionOutput(inputs, outputs, param, rows);
}

// The detection registrar keeps its historical lower-case name.
static CpuTypeLayerAccRegister<TypeLayerAccCreator<CpuDetectionOuputLayerAcc>>
    g_cpu_detection_output_layer_acc_register(LAYER_DETECTION_OUTPUT);

}  // namespace krni
