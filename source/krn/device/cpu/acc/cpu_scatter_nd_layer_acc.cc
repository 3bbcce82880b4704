/*
 * Copies whole slices of updates into a copy of the data, each at the place named by a tuple of
 * coordinates. Forward gets its operands from FindScatterOperands, the same source rule as the
 * single-axis scatter, and needs no layer param. It works in two passes: the first turns all
 * tuples into offsets and checks them, the second copies the slices, with the copy of the data in
 * between.
 */
#include "krn/device/cpu/acc/cpu_scatter_nd_layer_acc.h"

#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_scatter_layer_acc.h"
#include "krn/interpreter/layer_param/scatter_layer_param.h"
#include "krn/layer/scatter_rule.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

Status CpuScatterNDLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* resource = dynamic_cast<ScatterNDLayerResource*>(resource_);
    if (outputs.empty()) {
        return RefuseParam("CpuScatterNDLayerAcc has not layer resource");
    }
    ScatterOperands operands;
    // This call also refuses fewer than two inputs, so inputs[0] may be read after it.
    RETURN_ON_NEQ(FindScatterOperands("CpuScatterNDLayerAcc", inputs, resource ? &resource->indices : nullptr,
                                      &operands),
                  KRN_OK);
    const int* indices          = operands.indices;
    const DimsVector index_dims = operands.index_dims;
    Blob* updates               = operands.updates;
    if (outputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT ||
        inputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT || updates->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        LOGE("Error: CpuScatterNDLayerAcc layer acc dont support datatype: %d\n",
             outputs[0]->GetBlobDesc().data_type);
        return Status(KRNERR_MODEL_ERR, "Error: CpuScatterNDLayerAcc layer acc dont support datatype");
    }
    const DimsVector& data_dims   = inputs[0]->GetBlobDesc().dims;
    const DimsVector& update_dims = updates->GetBlobDesc().dims;
    // The layer's shape step refuses such operands first.
    if (!ScatterNDRefusal(data_dims, index_dims, update_dims).empty() || ElementCount(inputs[0]) < 0 ||
        ElementCount(updates) < 0) {
        return RefuseParam("Error: indices_dims and update dims not equal before index indice_rank -1");
    }
    const int q = static_cast<int>(index_dims.size());
    // The last index dim is the tuple length: each tuple fixes the first k data dims and leaves
    // the remaining ones as the slice.
    const int k = index_dims.back();
    RETURN_ON_NEQ(CheckSameCount("CpuScatterNDLayerAcc", inputs[0], outputs[0]), KRN_OK);
    // Data {4, 3, 2} with indices {2, 2} gives k = 2, slices of 2 elements and 2 tuples. With
    // strides 6, 2, 1 the tuple (1, 2) starts at offset 10 and fills elements 10 and 11.
    const int64_t slice                = DimsVectorUtils::Count(data_dims, k);
    const int64_t tuples               = DimsVectorUtils::Count(index_dims, 0, q - 1);
    const std::vector<int64_t> strides = Strides64(data_dims);
    // Offsets are kept for the second pass, so a bad tuple is found while the output is still
    // untouched.
    std::vector<int64_t> offsets(static_cast<size_t>(tuples), 0);
    for (int64_t t = 0; t < tuples; ++t) {
        for (int j = 0; j < k; ++j) {
            const int v = indices[t * k + j];
            // Negative coordinates are refused here; they do not count from the end as in the
            // single-axis scatter.
            if (v < 0 || v >= data_dims[j]) {
                return RefuseParam("Error: ScatterND indices are outside the data");
            }
            offsets[t] += strides[j] * v;
        }
    }
    CopyUnlessShared(inputs[0], outputs[0], ElementCount(inputs[0]) * 4);
    // A zero among the dims after the first k leaves nothing to write.
    if (slice == 0) {
        return Status();
    }
    float* out          = BlobData<float>(outputs[0]);
    const float* update = BlobData<float>(updates);
    for (int64_t t = 0; t < tuples; ++t) {
        // Update slices lie one after another in tuple order, so tuple t reads from t * slice. If
        // two tuples are equal, the later slice stays.
        std::memcpy(out + offsets[t], update + t * slice, static_cast<size_t>(slice) * sizeof(float));
    }
    return Status();
}

REGISTER_CPU_ACC(CpuScatterNDLayerAcc, LAYER_SCATTER_ND);

}  // namespace krni
