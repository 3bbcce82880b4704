/*
 * Checks the parameter and blob counts, works out how many result rows are allowed, and hands the
 * suppression itself to NaiveNonMaxSuppression.
 */
#include "krn/device/cpu/acc/cpu_non_max_suppression_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/layer/detection_row_capacity.h"
#include "krn/utils/naive_compute/naive_detection.h"

namespace krni {

Status CpuNonMaxSuppressionLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<NonMaxSuppressionLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // Boxes and scores are both required, because the capacity call below reads the dims of inputs
    // 0 and 1.
    if (inputs.size() < 2 || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "NonMaxSuppressionLayer has invalid inputs or outputs");
    }
    // Capacity from the layer's rule, not output 0's dims (each run resets them).
    int rows = 0;
    RETURN_ON_NEQ(NonMaxSuppressionRowCapacity(*param, inputs[0]->GetBlobDesc().dims, inputs[1]->GetBlobDesc().dims,
                                               &rows),
                  KRN_OK);
    // The row limit must be computed first; a failed capacity call returns before anything is run.
    NaiveNonMaxSuppression(inputs, outputs, param, rows);
    return Status();
}

REGISTER_CPU_ACC(CpuNonMaxSuppressionLayerAcc, LAYER_NON_MAX_SUPPRESSION);

}  // namespace krni
