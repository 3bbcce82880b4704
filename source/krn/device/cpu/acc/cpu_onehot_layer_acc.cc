/*
 * Expands int32 indices into a tensor with one more axis, holding an "on" value where the index
 * points and an "off" value elsewhere. InferRuntimeOutputShape copies a depth and values known
 * only at run time into the layer param and sets the output dims; Forward reads them back from the
 * param. It must therefore run before Forward whenever these come as inputs. Both resolve the axis
 * by the same formula, which has to stay equal for data and dims to agree.
 */
#include "krn/device/cpu/acc/cpu_onehot_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/device/cpu/acc/cpu_tensor_utils.h"
#include "krn/interpreter/layer_param/onehot_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

Status CpuOneHotLayerAcc::InferRuntimeOutputShape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<OneHotLayerParam*>(param_);
    if (!param || inputs.empty() || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // The depth may come without the values (two inputs).
    const bool depth  = inputs.size() >= 2 && HoldsValues(inputs[1]);
    const bool values = inputs.size() >= 3 && HoldsValues(inputs[2]);
    // Without a depth value the param and output dims stay as they are, and a values input is not
    // looked at either.
    if (!depth) {
        return Status();
    }
    // The layer refused other types when the instance was made.
    const std::vector<int> read = ReadIndexValues(inputs[1]);
    if (read.empty()) {
        return Status(KRNERR_PARAM_ERR, "OneHotLayer has invalid layer resource for depth param");
    }
    // Two elements are needed because element 0 is taken as the off value and element 1 as the on
    // value.
    if (values && (inputs[2]->GetBlobDesc().data_type != DATA_TYPE_FLOAT || ElementCount(inputs[2]) < 2)) {
        return Status(KRNERR_PARAM_ERR, "OneHotLayer has invalid layer resource for values param");
    }
    param->depth = read[0];
    if (values) {
        param->value_off = BlobData<float>(inputs[2])[0];
        param->value_on  = BlobData<float>(inputs[2])[1];
    }
    DimsVector dims  = inputs[0]->GetBlobDesc().dims;
    const int rank   = static_cast<int>(dims.size());
    // The output has rank + 1 dims, so a negative axis counts from that. Input dims 2, 3 with
    // depth 4 and axis -1 resolve to axis 2 and give 2, 3, 4; axis 0 gives 4, 2, 3.
    const int axis   = param->axis < 0 ? param->axis + rank + 1 : param->axis;
    if (axis < 0 || axis > rank) {
        return Status(KRNERR_PARAM_ERR, "OneHotLayer has invalid axis");
    }
    dims.insert(dims.begin() + axis, param->depth);
    outputs[0]->GetBlobDesc().dims = dims;
    return Status();
}

namespace {

// Writes off everywhere, then one on per valid index. For input dims 2, 3, axis 1 and depth 4,
// inner is 3; element 4 splits into outer 1 and rest 1, so index 2 sets out[(1 * 4 + 2) * 3 + 1],
// element 19. With depth 4, index -1 becomes 3, while 4 and -5 are skipped. inner divides count,
// so the division is never reached with inner 0.
template <typename T>
void FillOneHot(const int* indices, int64_t count, int64_t depth, int64_t inner, T off, T on, T* out) {
    for (int64_t i = 0; i < count * depth; ++i) out[i] = off;
    for (int64_t i = 0; i < count; ++i) {
        int64_t v = indices[i];
        if (v < 0) v += depth;
        if (v < 0 || v >= depth) continue;
        const int64_t outer = i / inner, rest = i % inner;
        out[(outer * depth + v) * inner + rest] = on;
    }
}

}  // namespace

Status CpuOneHotLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<OneHotLayerParam*>(param_);
    if (!param || inputs.empty() || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    const DimsVector& dims = inputs[0]->GetBlobDesc().dims;
    const int rank         = static_cast<int>(dims.size());
    const int axis         = param->axis < 0 ? param->axis + rank + 1 : param->axis;
    if (inputs[0]->GetBlobDesc().data_type != DATA_TYPE_INT32) {
        return Status(KRNERR_MODEL_ERR, "OneHot input indices must be INT");
    }
    const DataType out_type = outputs[0]->GetBlobDesc().data_type;
    if (out_type != DATA_TYPE_FLOAT && out_type != DATA_TYPE_INT32) {
        return Status(KRNERR_MODEL_ERR, "OneHot only supports output with FLOAT or INT32");
    }
    const int64_t count = ElementCount(inputs[0]);
    const int64_t depth = param->depth;
    // FillOneHot writes count * depth elements without a bound of its own, so the output must hold
    // exactly that many.
    if (axis < 0 || axis > rank || depth < 0 || count < 0 || ElementCount(outputs[0]) != count * depth) {
        return Status(KRNERR_PARAM_ERR, "OneHotLayer has invalid output dims");
    }
    // Index i of the input splits at the new axis into (outer, inner).
    const int64_t inner = DimsVectorUtils::Count(dims, axis);
    const int* indices  = BlobData<int>(inputs[0]);
    // Without a values input the output is int32 (the layer's rule): the
    // record's values are truncated to it.
    if (out_type == DATA_TYPE_INT32) {
        FillOneHot(indices, count, depth, inner, TruncateToInt(param->value_off), TruncateToInt(param->value_on),
                   BlobData<int32_t>(outputs[0]));
    } else {
        FillOneHot(indices, count, depth, inner, param->value_off, param->value_on, BlobData<float>(outputs[0]));
    }
    return Status();
}

REGISTER_CPU_ACC(CpuOneHotLayerAcc, LAYER_ONEHOT);

}  // namespace krni
