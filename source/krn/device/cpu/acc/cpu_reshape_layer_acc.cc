/*
 * Reshapes a tensor either by a plain byte copy or by a reading and writing in NHWC order.
 * InferRuntimeOutputShape settles the output dims when the shape arrives as an input and rewrites
 * the shape held in the layer's param, which later calls read again. Forward takes the output dims
 * as given and moves the elements. Its NHWC path runs ConvertNCHWAndNHWC twice, once with the
 * input's dims and once with the output's, through a buffer between them.
 */
#include "krn/device/cpu/acc/cpu_reshape_layer_acc.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_tensor_utils.h"
#include "krn/interpreter/layer_param/reshape_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/data_format_converter.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// One status for the refusals of the NHWC path; the particular reason goes to the log before each
// call.
Status ReshapeFailed() {
    return Status(KRNERR_MODEL_ERR, "Error: CpuReshapeLayerAcc failed!\n");
}

}  // namespace

bool ConvertNCHWAndNHWC(const void* src, void* dst, int element_bytes, const DimsVector& dims, int direction) {
    const int n = DimsFunctionUtils::GetDim(dims, 0), c = DimsFunctionUtils::GetDim(dims, 1);
    const int h = DimsFunctionUtils::GetDim(dims, 2), w = DimsFunctionUtils::GetDim(dims, 3);
    const size_t count = static_cast<size_t>(DimsVectorUtils::Count(dims));
    // Only the width of the element matters, because values are moved and not computed with. The
    // type of `word` picks an unsigned or other type of that width.
    return DispatchByWidth(element_bytes, [&](auto word) {
        using T = decltype(word);
        // The whole source is copied before the first write to dst, which is what allows a
        // conversion in place.
        std::vector<T> staged(static_cast<const T*>(src), static_cast<const T*>(src) + count);
        using Signed = std::conditional_t<sizeof(T) == 1, int8_t,
                                          std::conditional_t<sizeof(T) == 2, int16_t,
                                                             std::conditional_t<sizeof(T) == 4, int32_t, int64_t>>>;
        DataFormatConverter::ConvertBetweenNCHWAndNHWC<Signed>(reinterpret_cast<Signed*>(staged.data()),
                                                               static_cast<Signed*>(dst), n, c, h, w, direction);
    });
}

Status CpuReshapeLayerAcc::InferRuntimeOutputShape(const std::vector<Blob*>& inputs,
                                                   const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ReshapeLayerParam*>(param_);
    if (!param || inputs.empty() || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    const DimsVector input_dims = inputs[0]->GetBlobDesc().dims;
    // Without values in a second input the output dims stay as they are, and only the stored shape
    // is reworked below.
    if (inputs.size() >= 2 && HoldsValues(inputs[1])) {
        // The layer refused other types when the instance was made.
        param->shape    = ReadIndexValues(inputs[1]);
        param->num_axes = static_cast<int>(param->shape.size());
        Status status;
        DimsVector dims = DimsFunctionUtils::Reshape(input_dims, param->shape, param->axis, param->num_axes, &status);
        // A failed reshape returns here, before the output's dims are touched.
        RETURN_ON_NEQ(status, KRN_OK);
        outputs[0]->GetBlobDesc().dims = dims;
    }

    // Kept input dims become 0 and a lone remaining entry -1, so the record
    // still fits when the input sizes change; only a rewrite that gives the
    // same dims is kept.
    std::vector<int> shape        = param->shape;
    const DimsVector& output_dims = outputs[0]->GetBlobDesc().dims;
    // Entries can be paired with output dims only when both have the same rank; otherwise the
    // stored shape is left alone.
    if (shape.size() != output_dims.size()) {
        return Status();
    }
    // Input {2, 3, 4} with stored shape and output {2, 12} gives {0, 12} here and {0, -1} below,
    // so with axis 0 a later input {5, 3, 4} becomes {5, 12}. An entry of -1 is skipped, since
    // turning it into 0 would lose the inferred dim.
    for (size_t k = 0; k < shape.size() && k < input_dims.size(); ++k) {
        if (output_dims[k] > 0 && input_dims[k] == output_dims[k] && shape[k] != -1) {
            shape[k] = 0;
        }
    }
    int non_zero = 0;
    for (int v : shape) non_zero += v != 0;
    // Just one entry can be inferred from the element count, so two or more non-zero entries keep
    // their numbers.
    if (non_zero == 1) {
        for (int& v : shape) {
            if (v != 0) v = -1;
        }
    }
    // The pairing above compares entry k with input dim k and ignores `axis`, so a rewrite can be
    // wrong. A rewrite that fails here is dropped without an error.
    Status status;
    DimsVector check =
        DimsFunctionUtils::Reshape(input_dims, shape, param->axis, static_cast<int>(shape.size()), &status);
    if (status == KRN_OK && check == output_dims) {
        param->shape = shape;
    }
    return Status();
}

Status CpuReshapeLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ReshapeLayerParam*>(param_);
    if (!param || inputs.empty() || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    Blob* input  = inputs[0];
    Blob* output = outputs[0];
    RETURN_ON_NEQ(CheckSameCount("CpuReshapeLayerAcc", input, output), KRN_OK);
    const int64_t count = ElementCount(output);
    // The copy counts bytes by the output's element width, so this path needs no list of types.
    if (param->reshape_type == 0) {
        CopyUnlessShared(input, output, count * ElementBytes(output));
        return Status();
    }
    if (param->reshape_type != 1) {
        LOGE("Error: Unsupport reshape type(%d)\n", param->reshape_type);
        return ReshapeFailed();
    }
    const DimsVector& in_dims  = input->GetBlobDesc().dims;
    const DimsVector& out_dims = output->GetBlobDesc().dims;
    // Both sides are read as N, C, H, W; a fifth dim would be dropped.
    if (out_dims.size() > 4 || in_dims.size() > 4) {
        LOGE("Error: Unsupported dim size(%d) for reshape type(%d)\n",
             static_cast<int>(std::max(out_dims.size(), in_dims.size())), param->reshape_type);
        return ReshapeFailed();
    }
    // A move: elements of any width, as the plain reshape copies them.
    const DataType type = output->GetBlobDesc().data_type;
    const int bytes = ElementBytes(output);
    // A width of 0 would leave the converter nothing to dispatch on, and differing types would
    // need a conversion, which this move does not do.
    if (bytes <= 0 || input->GetBlobDesc().data_type != type) {
        LOGE("Error: Reshape does not support data type (%d)\n", type);
        return ReshapeFailed();
    }
    // Input {1, 2, 1, 2} holding 1, 2, 3, 4 is read as 1, 3, 2, 4; an output of {1, 4, 1, 1} then
    // holds 1, 3, 2, 4, where the plain copy would give 1, 2, 3, 4.
    std::vector<char> nhwc(static_cast<size_t>(count) * bytes);
    ConvertNCHWAndNHWC(BlobData<char>(input), nhwc.data(), bytes, in_dims, 1);
    ConvertNCHWAndNHWC(nhwc.data(), BlobData<char>(output), bytes, out_dims, 0);
    return Status();
}

REGISTER_CPU_ACC(CpuReshapeLayerAcc, LAYER_RESHAPE);

}  // namespace krni
