/*
 * Picks single elements of the data by full coordinate tuples and writes them to the output in
 * tuple order. Forward makes two passes: the first checks the coordinates and turns each tuple
 * into a flat offset, the second copies bytes, so a coordinate outside the data leaves the output
 * as it was.
 */
#include "krn/device/cpu/acc/cpu_gathernd_layer_acc.h"

#include <cstring>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/gather_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

Status CpuGatherNDLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<GatherNDLayerParam*>(param_);
    if (!param || inputs.size() < 2 || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    if (param->batch_dims != 0) {
        return Status(KRNERR_PARAM_ERR, "GatherNDLayerParam has invalid param batch_dims");
    }
    const DimsVector& data_dims  = inputs[0]->GetBlobDesc().dims;
    const DimsVector& index_dims = inputs[1]->GetBlobDesc().dims;
    const int rank               = static_cast<int>(data_dims.size());
    // A tuple has to name one element, so its length must equal the data's rank; a shorter tuple,
    // which would name a slice, is refused.
    if (index_dims.empty() || index_dims.back() != rank || inputs[1]->GetBlobDesc().data_type != DATA_TYPE_INT32) {
        return Status(KRNERR_PARAM_ERR, "GatherNDLayerParam has invalid param indices_dims");
    }
    const int bytes      = ElementBytes(outputs[0]);
    const int64_t tuples = DimsVectorUtils::Count(index_dims, 0, static_cast<int>(index_dims.size()) - 1);
    if (bytes == 0 || bytes != ElementBytes(inputs[0]) || ElementCount(outputs[0]) < tuples ||
        ElementCount(inputs[0]) < 0 || ElementCount(inputs[1]) < 0) {
        return Status(KRNERR_PARAM_ERR, "GatherND inputs and output do not fit");
    }
    const int* indices                 = BlobData<int>(inputs[1]);
    const std::vector<int64_t> strides = Strides64(data_dims);
    std::vector<int64_t> offsets(static_cast<size_t>(tuples), 0);
    for (int64_t t = 0; t < tuples; ++t) {
        for (int j = 0; j < rank; ++j) {
            const int v = indices[t * rank + j];
            if (v < 0 || v >= data_dims[j]) {
                return Status(KRNERR_PARAM_ERR, "GatherND indices are outside the data");
            }
            // With data dims {2, 3} and row-major strides {3, 1}, tuple (1, 2) adds 3 and then 2,
            // giving flat offset 5.
            offsets[t] += strides[j] * v;
        }
    }
    const char* data = BlobData<char>(inputs[0]);
    char* out        = BlobData<char>(outputs[0]);
    for (int64_t t = 0; t < tuples; ++t) {
        // Offsets count elements, so both sides are scaled by the element width; the values are
        // moved as bytes and not interpreted.
        std::memcpy(out + t * bytes, data + offsets[t] * bytes, bytes);
    }
    return Status();
}

REGISTER_CPU_ACC(CpuGatherNDLayerAcc, LAYER_GATHERND);

}  // namespace krni
