/*
 * Writes or adds single updates into a copy of the data at places chosen by an index along one
 * axis. Forward checks operands and indices in full, copies the data to the output, and lets
 * ForEachScatterTarget turn each index position into an output offset.
 */
#include "krn/device/cpu/acc/cpu_scatter_elements_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/device/cpu/acc/cpu_scatter_layer_acc.h"
#include "krn/interpreter/layer_param/scatter_layer_param.h"
#include "krn/layer/scatter_rule.h"
#include "krn/utils/blob_data_utils.h"

namespace krni {

Status CpuScatterElementsLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ScatterElementsLayerParam*>(param_);
    if (!param || inputs.size() < 3 || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    if (inputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT || inputs[1]->GetBlobDesc().data_type != DATA_TYPE_INT32 ||
        inputs[2]->GetBlobDesc().data_type != DATA_TYPE_FLOAT || outputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        return UnsupportedDataType("CpuScatterElementsLayerAcc", outputs);
    }
    const DimsVector& data_dims  = inputs[0]->GetBlobDesc().dims;
    const DimsVector& index_dims = inputs[1]->GetBlobDesc().dims;
    const int rank               = static_cast<int>(data_dims.size());
    // The layer's shape step refuses such operands first.
    if (!ScatterRefusal(param->axis, data_dims, index_dims, inputs[2]->GetBlobDesc().dims).empty()) {
        return Status(KRNERR_PARAM_ERR, "CpuScatterElementsLayerAcc the dims of indices and updates are invalid");
    }
    // With rank 4 an axis of -1 becomes 3; the record itself keeps the negative form.
    const int axis = param->axis < 0 ? param->axis + rank : param->axis;
    RETURN_ON_NEQ(CheckSameCount("CpuScatterElementsLayerAcc", inputs[0], outputs[0]), KRN_OK);
    const int extent   = data_dims[axis];
    const int64_t count = ElementCount(inputs[1]);
    const int* given   = BlobData<int>(inputs[1]);
    // The indices are normalised in a copy, so the input blob stays unchanged.
    std::vector<int> indices(given, given + count);
    for (int& v : indices) {
        // At an extent of 5, -1 becomes 4, while -6 becomes -1 and is refused by the next test.
        if (v < 0) v += extent;
        if (v < 0 || v >= extent) {
            return Status(KRNERR_PARAM_ERR, "CpuScatterElementsLayerAcc the value of indices is invalid");
        }
    }
    // Only addressed elements are written below, so the rest of the output must already hold the
    // data.
    CopyUnlessShared(inputs[0], outputs[0], ElementCount(inputs[0]) * 4);
    float* out          = BlobData<float>(outputs[0]);
    const float* update = BlobData<float>(inputs[2]);
    const bool add      = param->op != 0;
    // Data of {3, 3}, axis 0 and indices {1, 2} holding 2, 0 address offsets 6 and 1. When an
    // index repeats, adding accumulates: 10 with updates 1 and 2 ends as 13, while replacing ends
    // as 2.
    ForEachScatterTarget(data_dims, index_dims, indices.data(), axis, [&](int64_t j, int64_t offset) {
        out[offset] = add ? out[offset] + update[j] : update[j];
    });
    return Status();
}

REGISTER_CPU_ACC(CpuScatterElementsLayerAcc, LAYER_SCATTER_ELEMENTS);

}  // namespace krni
