/*
 * Lists the coordinates of non-zero elements in two passes over the input. InferRuntimeOutputShape
 * counts them to set the output dims, which depend on the data; Forward counts again to check that
 * the output has room, then writes one column per element found. Both test raw bytes, so no code
 * per data type is needed.
 */
#include "krn/device/cpu/acc/cpu_nonzero_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/device/cpu/acc/cpu_tensor_utils.h"
#include "krn/utils/blob_data_utils.h"

namespace krni {

namespace {

// Elements of the blob with any byte set.
int64_t CountNonZero(Blob* blob, int bytes) {
    const unsigned char* data = BlobData<unsigned char>(blob);
    const int64_t count       = ElementCount(blob);
    int64_t found             = 0;
    for (int64_t i = 0; i < count; ++i) {
        bool any = false;
        for (int b = 0; b < bytes; ++b) any = any || data[i * bytes + b] != 0;
        found += any;
    }
    return found;
}

}  // namespace

void CpuNonZeroLayerAcc::PutDataIndex(int* output, DimsVector output_dims, DimsVector index) {
    // Coordinates of one element lie a full row apart: with output dims {2, 5}, column 3 fills
    // entries 3 and 8. The caller passes output already advanced to the column.
    for (size_t i = 0; i < index.size(); ++i) output[i * output_dims[1]] = index[i];
}

Status CpuNonZeroLayerAcc::InferRuntimeOutputShape(const std::vector<Blob*>& inputs,
                                                   const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "layer's inputs size must >= 1");
    }
    const int bytes = ElementBytes(inputs[0]);
    if (bytes == 0 || ElementCount(inputs[0]) < 0) {
        return UnsupportedDataType("CpuNonZeroLayerAcc", outputs);
    }
    // Without values there is nothing to count, so the output dims stay as they are and the call
    // still succeeds.
    if (!HoldsValues(inputs[0])) {
        return Status();
    }
    outputs[0]->GetBlobDesc().dims = {static_cast<int>(inputs[0]->GetBlobDesc().dims.size()),
                                      static_cast<int>(CountNonZero(inputs[0], bytes))};
    return Status();
}

Status CpuNonZeroLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "layer's inputs size must >= 1");
    }
    const int bytes = ElementBytes(inputs[0]);
    if (bytes == 0 || ElementCount(inputs[0]) < 0 || outputs[0]->GetBlobDesc().data_type != DATA_TYPE_INT32) {
        return UnsupportedDataType("CpuNonZeroLayerAcc", outputs);
    }
    const DimsVector& dims     = inputs[0]->GetBlobDesc().dims;
    const DimsVector out_dims  = outputs[0]->GetBlobDesc().dims;
    const int64_t found        = CountNonZero(inputs[0], bytes);
    // More columns than needed are accepted; the row stride then stays out_dims[1] and the surplus
    // columns are not written. With nothing found, the output needs no memory.
    if (out_dims.size() != 2 || out_dims[0] != static_cast<int>(dims.size()) || out_dims[1] < found ||
        (found > 0 && !outputs[0]->GetHandle().base)) {
        return Status(KRNERR_PARAM_ERR, "NonZero output cannot hold the coordinates");
    }
    const unsigned char* data = BlobData<unsigned char>(inputs[0]);
    int* out                  = BlobData<int>(outputs[0]);
    const int64_t count       = ElementCount(inputs[0]);
    const int rank            = static_cast<int>(dims.size());
    DimsVector index(rank, 0);
    int64_t n = 0;
    for (int64_t i = 0; i < count; ++i) {
        bool any = false;
        for (int b = 0; b < bytes; ++b) any = any || data[i * bytes + b] != 0;
        if (any) PutDataIndex(out + n++, out_dims, index);
        // Advances the index like an odometer, in step with i: for dims {2, 3}, (0, 2) becomes (0,
        // 3), wraps to 0 and carries to (1, 0). The loop ends at the first axis that does not
        // wrap.
        for (int k = rank - 1; k >= 0 && ++index[k] == dims[k]; --k) index[k] = 0;
    }
    return Status();
}

REGISTER_CPU_ACC(CpuNonZeroLayerAcc, LAYER_NONZERO);

}  // namespace krni
