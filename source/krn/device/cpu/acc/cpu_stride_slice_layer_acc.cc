/*
 * Strided slicing done as an element by element gather. Forward lets StrideSliceWalk turn the
 * record and dims into begins, strides and output dims, compares these with the blobs, and then
 * hands them to StridedCopy. StridedCopy tests no bounds itself, so callers run SliceStaysInside
 * first.
 */
#include "krn/device/cpu/acc/cpu_stride_slice_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"
#include "krn/layer/slice_rule.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

void StridedCopy(Blob* input, Blob* output, const std::vector<int>& begins, const std::vector<int>& strides) {
    const DimsVector& in_dims  = input->GetBlobDesc().dims;
    const DimsVector& out_dims = output->GetBlobDesc().dims;
    const int rank             = static_cast<int>(out_dims.size());
    const int64_t count        = ElementCount(output);
    const std::vector<int64_t> in_strides = Strides64(in_dims);
    // The word type follows the output's width and is used for both blobs, so the widths must
    // agree. A width of 0 would copy nothing without an error, which is why Forward refuses it.
    DispatchByWidth(ElementBytes(output), [&](auto word) {
        using T     = decltype(word);
        const T* in = BlobData<T>(input);
        T* out      = BlobData<T>(output);
        std::vector<int> index(rank, 0);
        for (int64_t o = 0; o < count; ++o) {
            int64_t source = 0;
            // For input dims {4, 5}, begins {1, 4}, strides {2, -2} and output dims {2, 3}, output
            // element 4 has index {1, 1} and comes from (1 + 2) * 5 + (4 - 2) * 1 = 17.
            for (int j = 0; j < rank; ++j) source += (begins[j] + int64_t(strides[j]) * index[j]) * in_strides[j];
            out[o] = in[source];
            // Counts like an odometer: the last axis steps first, and an axis that reaches its
            // extent returns to 0 and carries to the one before it.
            for (int k = rank - 1; k >= 0 && ++index[k] == out_dims[k]; --k) index[k] = 0;
        }
    });
}

Status CpuStrideSliceLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<StrideSliceLayerParam*>(param_);
    if (!param || inputs.empty() || outputs.empty()) {
        LOGE("Error: StrideSliceLayerParam is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: StrideSliceLayerParam is nil");
    }
    const DimsVector* reference = inputs.size() >= 2 ? &inputs[1]->GetBlobDesc().dims : nullptr;
    SliceWalk walk;
    // The order matters: walk is read only after the walk succeeded. Counts below 0 mean invalid
    // or oversized dims.
    if (StrideSliceWalk(*param, inputs[0]->GetBlobDesc().dims, reference, &walk) != KRN_OK ||
        walk.output_dims != outputs[0]->GetBlobDesc().dims || ElementBytes(inputs[0]) != ElementBytes(outputs[0]) ||
        ElementBytes(outputs[0]) == 0 || ElementCount(inputs[0]) < 0 || ElementCount(outputs[0]) < 0 ||
        !SliceStaysInside(inputs[0]->GetBlobDesc().dims, walk.output_dims, walk.begins, walk.strides)) {
        return RefuseParam("StrideSliceLayer param is invalid");
    }
    StridedCopy(inputs[0], outputs[0], walk.begins, walk.strides);
    return Status();
}

REGISTER_CPU_ACC(CpuStrideSliceLayerAcc, LAYER_STRIDED_SLICE);

}  // namespace krni
