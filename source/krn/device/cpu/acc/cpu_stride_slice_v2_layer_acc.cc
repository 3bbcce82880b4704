/*
 * Strided slice of listed axes in two steps that share the record. InferRuntimeOutputShape stores
 * begins and ends taken from inputs that hold values, then sets output 0's dims; Forward repeats
 * the walk on the same record and copies through StridedCopy. Forward takes the extents from the
 * output blob, not from its walk, so the dims must be settled before it runs.
 */
#include "krn/device/cpu/acc/cpu_stride_slice_v2_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_stride_slice_layer_acc.h"
#include "krn/device/cpu/acc/cpu_tensor_utils.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"
#include "krn/layer/slice_rule.h"
#include "krn/utils/blob_data_utils.h"

namespace krni {

Status CpuStrideSliceV2LayerAcc::InferRuntimeOutputShape(const std::vector<Blob*>& inputs,
                                                         const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<StrideSliceV2LayerParam*>(param_);
    if (!param || inputs.empty() || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // An absent input, or one without values, leaves the begins already in the record. Values read
    // here stay in the record, and that is how Forward's walk comes to use them.
    if (inputs.size() >= 2 && HoldsValues(inputs[1])) {
        // The layer refused other types when the instance was made.
        param->begins = ReadIndexValues(inputs[1]);
    }
    if (inputs.size() >= 3 && HoldsValues(inputs[2])) {
        param->ends = ReadIndexValues(inputs[2]);
    }
    const DimsVector& in_dims = inputs[0]->GetBlobDesc().dims;
    SliceWalk walk;
    const Status status = StrideSliceV2Walk(*param, in_dims, &walk);
    // In the folding run a failed walk is still accepted if it produced one extent per input axis.
    // Otherwise its error is returned and the output dims stay as they were.
    if (status == KRN_OK || (walk.output_dims.size() == in_dims.size() && runtime_mode_ == RUNTIME_MODE_CONST_FOLD)) {
        outputs[0]->GetBlobDesc().dims = walk.output_dims;
        return Status();
    }
    return status;
}

Status CpuStrideSliceV2LayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<StrideSliceV2LayerParam*>(param_);
    if (!param || inputs.empty() || outputs.empty()) {
        LOGE("Error: StrideSliceLayerParam is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: StrideSliceLayerParam is nil");
    }
    const DimsVector& in_dims = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    SliceWalk walk;
    const Status status = StrideSliceV2Walk(*param, in_dims, &walk);
    // The counterpart of the test in InferRuntimeOutputShape, so that a slice let through there is
    // not refused here. It looks at the output blob's rank, which that step has set.
    if (status != KRN_OK && !(out_dims.size() == in_dims.size() && runtime_mode_ == RUNTIME_MODE_CONST_FOLD)) {
        return status;
    }
    // The bounds are checked with the output blob's own dims, because those drive the loop in
    // StridedCopy. An output count of 0 passes the count test, and the loop then has no rounds.
    if (ElementBytes(outputs[0]) == 0 || ElementBytes(outputs[0]) != ElementBytes(inputs[0]) ||
        ElementCount(inputs[0]) < 0 || ElementCount(outputs[0]) < 0 ||
        !SliceStaysInside(in_dims, out_dims, walk.begins, walk.strides)) {
        return RefuseParam("StrideSliceV2Layer param is invalid");
    }
    StridedCopy(inputs[0], outputs[0], walk.begins, walk.strides);
    return Status();
}

REGISTER_CPU_ACC(CpuStrideSliceV2LayerAcc, LAYER_STRIDED_SLICE_V2);

}  // namespace krni
