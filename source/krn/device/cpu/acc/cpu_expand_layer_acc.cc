/*
 * Broadcasts a tensor to larger dims by copying elements as raw words of their width.
 * InferRuntimeOutputShape may first replace the output dims from a shape given as input 1, and
 * Forward then relies on whatever dims the output carries. Forward fills one block covering the
 * dims that line up with the input, then repeats that block over the extra leading dims.
 */
#include "krn/device/cpu/acc/cpu_expand_layer_acc.h"

#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_tensor_utils.h"
#include "krn/interpreter/layer_param/expand_layer_param.h"
#include "krn/layer/expand_layer.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

Status CpuExpandLayerAcc::InferRuntimeOutputShape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ExpandLayerParam*>(param_);
    if (!param || inputs.empty() || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // Without readable values in input 1 the output keeps its present dims and the call still
    // succeeds.
    if (inputs.size() == 2 && HoldsValues(inputs[1])) {
        // The layer refused other types when the instance was made.
        param->shape = ReadIndexValues(inputs[1]);
        Status status;
        DimsVector dims = ExpandOutputDims(inputs[0]->GetBlobDesc().dims, param->shape, &status);
        // The status is checked before the dims are assigned, so a refused shape leaves the output
        // descriptor as it was.
        RETURN_ON_NEQ(status, KRN_OK);
        outputs[0]->GetBlobDesc().dims = dims;
    }
    return Status();
}

Status CpuExpandLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "layer's inputs size must >= 1");
    }
    const DimsVector& in_dims  = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    // An empty output needs no copy. Returning here also keeps zero extents away from the division
    // by d below.
    if (ElementCount(outputs[0]) == 0) {
        return Status();
    }
    Status status;
    // The output must be exactly what the rule gives, so every source offset
    // stays inside the input.
    if (out_dims.size() < in_dims.size() || ExpandOutputDims(in_dims, out_dims, &status) != out_dims ||
        status != KRN_OK || ElementCount(outputs[0]) < 0 || ElementCount(inputs[0]) <= 0) {
        return Status(KRNERR_PARAM_ERR, "expand param dims error");
    }
    // Only the width matters for a bitwise copy, so input and output must agree on it, and a width
    // of 0 cannot be copied.
    const int bytes = ElementBytes(outputs[0]);
    if (bytes == 0 || bytes != ElementBytes(inputs[0])) {
        return Status(KRNERR_MODEL_ERR, "Error: CpuExpandLayerAcc layer acc dont support datatype");
    }
    // For input {3,1} and output {2,3,4}, lead is 1, inner 12 and outer 2.
    const int lead                     = static_cast<int>(out_dims.size() - in_dims.size());
    const int64_t inner                = DimsVectorUtils::Count(out_dims, lead);
    const int64_t outer                = DimsVectorUtils::Count(out_dims, 0, lead);
    const std::vector<int64_t> strides = Strides64(in_dims);
    const char* src                    = BlobData<char>(inputs[0]);
    char* dst                          = BlobData<char>(outputs[0]);
    DispatchByWidth(bytes, [&](auto word) {
        using T      = decltype(word);
        const T* in  = reinterpret_cast<const T*>(src);
        T* out       = reinterpret_cast<T*>(dst);
        for (int64_t i = 0; i < inner; ++i) {
            int64_t rest = i, offset = 0;
            // Peels the output position off i from the last dim backwards; an input extent of 1
            // adds nothing, which is what repeats it. In the {3,1} to {2,3,4} case, i = 6 gives
            // position 2 in the last dim, ignored, then position 1 in the dim before, so element 6
            // is read from input element 1.
            for (int j = static_cast<int>(in_dims.size()) - 1; j >= 0; --j) {
                const int64_t d        = out_dims[lead + j];
                const int64_t position = rest % d;
                rest /= d;
                offset += (in_dims[j] == 1 ? 0 : position) * strides[j];
            }
            std::memcpy(out + i, in + offset, sizeof(T));
        }
    });
    // Block 0 is already in place and serves as the source, so the loop starts at 1 and source and
    // target never overlap.
    for (int64_t n = 1; n < outer; ++n) {
        std::memcpy(dst + n * inner * bytes, dst, static_cast<size_t>(inner * bytes));
    }
    return Status();
}

REGISTER_CPU_ACC(CpuExpandLayerAcc, LAYER_EXPAND);

}  // namespace krni
