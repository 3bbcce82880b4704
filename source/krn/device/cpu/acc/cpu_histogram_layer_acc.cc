/*
 * Counts how often each int32 value occurs, with the value itself as the bin index. Forward first
 * scans the whole input against the number of bins, then clears the bins and counts, so a refused
 * input leaves the output untouched. Input {2, 0, 2} with four bins gives {1, 0, 2, 0}.
 */
#include "krn/device/cpu/acc/cpu_histogram_layer_acc.h"

#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/utils/blob_data_utils.h"

namespace krni {

Status CpuHistogramLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "layer's inputs size must >= 1");
    }
    if (inputs[0]->GetBlobDesc().data_type != DATA_TYPE_INT32 ||
        outputs[0]->GetBlobDesc().data_type != DATA_TYPE_INT32) {
        LOGE("unsupport data type to Histogram\n");
        return UnsupportedDataType("CpuHistogramLayerAcc", outputs);
    }
    const int64_t bins  = ElementCount(outputs[0]);
    const int64_t count = ElementCount(inputs[0]);
    const int* in       = BlobData<int>(inputs[0]);
    for (int64_t i = 0; i < count; ++i) {
        // The counting loop uses the value as an index unchecked, so it relies on this scan.
        if (in[i] < 0 || in[i] >= bins) {
            LOGE("Error: CpuHistogramLayerAcc value %d outside %d bins\n", in[i], static_cast<int>(bins));
            return Status(KRNERR_PARAM_ERR, "Error: CpuHistogramLayerAcc value outside the bins");
        }
    }
    int* out = BlobData<int>(outputs[0]);
    // Keeps a count of 0 or less away from the size_t cast.
    if (bins > 0) {
        std::memset(out, 0, static_cast<size_t>(bins) * sizeof(int));
    }
    for (int64_t i = 0; i < count; ++i) ++out[in[i]];
    return Status();
}

REGISTER_CPU_ACC(CpuHistogramLayerAcc, LAYER_HISTOGRAM);

}  // namespace krni
