#include "krn/device/cpu/acc/cpu_stride_slice_v2_layer_acc.h"

#include <algorithm>
#include <numeric>

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_stride_slice_layer_acc.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

Status CpuStrideSliceV2LayerAcc::InferRuntimeOutputShape(const std::vector<Blob*>& inputs,
                                                         const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<StrideSliceV2LayerParam*>(param_);
    if (!param || inputs.empty() || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    if (inputs.size() >= 2) {
        if (inputs[1]->GetBlobDesc().data_type != DATA_TYPE_INT32) {
            return Status(KRNERR_PARAM_ERR, "stride slice input(begins) has invalid data type");
        }
        param->begins = ReadIndexValues(inputs[1]);
    }
    if (inputs.size() >= 3) {
        if (inputs[2]->GetBlobDesc().data_type != DATA_TYPE_INT32) {
            return Status(KRNERR_PARAM_ERR, "stride slice input(ends) has invalid data type");
        }
        param->ends = ReadIndexValues(inputs[2]);
    }
    const DimsVector& in_dims = inputs[0]->GetBlobDesc().dims;
    DimsVector begins = param->begins, ends = param->ends;
    Status status;
    DimsVector dims = DimsFunctionUtils::StrideSlice(in_dims, begins, ends, param->strides, param->axes, &status);
    if (status == KRN_OK || (dims.size() == in_dims.size() && runtime_mode_ == RUNTIME_MODE_CONST_FOLD)) {
        outputs[0]->GetBlobDesc().dims = dims;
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
    const int rank            = static_cast<int>(in_dims.size());
    for (int& axis : param->axes) {
        if (axis < 0) axis += rank;
    }
    const size_t n = param->axes.size();
    if (param->begins.size() != n || param->ends.size() != n || param->strides.size() != n) {
        return Status(KRNERR_PARAM_ERR, "StrideSliceV2Layer param of axes, ends, strides size is invalid");
    }
    // The copy matches axes in ascending order: sort the four lists together.
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return param->axes[a] < param->axes[b]; });
    DimsVector begins(n), ends(n), strides(n), axes(n);
    for (size_t i = 0; i < n; ++i) {
        begins[i]  = param->begins[order[i]];
        ends[i]    = param->ends[order[i]];
        strides[i] = param->strides[order[i]];
        axes[i]    = param->axes[order[i]];
    }
    Status status;
    DimsFunctionUtils::StrideSlice(in_dims, begins, ends, strides, axes, &status);
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    if (status != KRN_OK && !(out_dims.size() == in_dims.size() && runtime_mode_ == RUNTIME_MODE_CONST_FOLD)) {
        return status;
    }
    // Per axis: begin and stride of the listed slice, or the identity.
    std::vector<int> axis_begin(rank, 0), axis_stride(rank, 1);
    for (size_t i = 0; i < n; ++i) {
        const int axis = axes[i];
        if (axis < 0 || axis >= rank) continue;
        if (strides[i] == 0) return RefuseParam("StrideSliceV2Layer param is invalid");
        axis_begin[axis]  = begins[i];
        axis_stride[axis] = strides[i];
    }
    if (ElementBytes(outputs[0]) == 0 || ElementBytes(outputs[0]) != ElementBytes(inputs[0]) ||
        ElementCount(inputs[0]) < 0 || ElementCount(outputs[0]) < 0 ||
        !SliceStaysInside(in_dims, out_dims, axis_begin, axis_stride)) {
        return RefuseParam("StrideSliceV2Layer param is invalid");
    }
    StridedCopy(inputs[0], outputs[0], axis_begin, axis_stride);
    return Status();
}

REGISTER_CPU_ACC(CpuStrideSliceV2LayerAcc, LAYER_STRIDED_SLICE_V2);

}  // namespace krni
