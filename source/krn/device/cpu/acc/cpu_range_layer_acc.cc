/*
 * Fills a tensor with the sequence start + i * delta. When the three scalars arrive as inputs,
 * InferRuntimeOutputShape must run first: it stores them in the layer's record and sizes the
 * output from them. Forward reads only the record and the output's dims, so the limit matters for
 * the shape alone.
 */
#include "krn/device/cpu/acc/cpu_range_layer_acc.h"

#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_tensor_utils.h"
#include "krn/interpreter/layer_param/range_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_function_utils.h"

namespace krni {

namespace {

// The first element of a float or int32 scalar input as stored.
bool ReadScalar(Blob* blob, RangeData* value) {
    const DataType type = blob->GetBlobDesc().data_type;
    if ((type != DATA_TYPE_FLOAT && type != DATA_TYPE_INT32) || ElementCount(blob) < 1) {
        return false;
    }
    // Copies raw bits without conversion; the reader must choose member f or i by the data type.
    std::memcpy(value, BlobData<char>(blob), sizeof(RangeData));
    return true;
}

}  // namespace

Status CpuRagneLayerAcc::InferRuntimeOutputShape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<RangeLayerParam*>(param_);
    if (!param || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // Succeeds without change when the scalars are not all available, leaving the record's values
    // and the output dims as they stand.
    if (inputs.size() < 3 || !HoldsValues(inputs[0]) || !HoldsValues(inputs[1]) || !HoldsValues(inputs[2])) {
        return Status();
    }
    const DataType type = inputs[0]->GetBlobDesc().data_type;
    RangeData start, limit, delta;
    if (!ReadScalar(inputs[0], &start) || !ReadScalar(inputs[1], &limit)) {
        return Status(KRNERR_PARAM_ERR, "RangeLayer has invalid limit data type");
    }
    if (!ReadScalar(inputs[2], &delta)) {
        return Status(KRNERR_PARAM_ERR, "RangeLayer has invalid delta data type");
    }
    // All three are read as input 0's type: a mixed set would be misread.
    if (inputs[1]->GetBlobDesc().data_type != type || inputs[2]->GetBlobDesc().data_type != type) {
        return Status(KRNERR_PARAM_ERR, "RangeLayer inputs have mixed data types");
    }
    // The record is updated only after all three scalars have passed, so a refused input cannot
    // leave it half changed.
    param->data_type = type;
    param->start     = start;
    param->limit     = limit;
    param->delta     = delta;
    Status status;
    DimsVector dims = DimsFunctionUtils::Range(start, limit, delta, type, &status);
    RETURN_ON_NEQ(status, KRN_OK);
    // Assigned only after Range reported success, so a failure leaves the old dims in place.
    outputs[0]->GetBlobDesc().dims = dims;
    return Status();
}

Status CpuRagneLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<RangeLayerParam*>(param_);
    if (!param || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    const int64_t count = ElementCount(outputs[0]);
    // The output's type, not the record's data_type, decides which member of start and delta is
    // read.
    const DataType type = outputs[0]->GetBlobDesc().data_type;
    if (type == DATA_TYPE_FLOAT) {
        if (param->delta.f == 0.0f) {
            return Status(KRNERR_PARAM_ERR, "RangeLayer has invalid delta");
        }
        float* out = BlobData<float>(outputs[0]);
        // Computing each value from its index keeps rounding errors from adding up along the
        // sequence. Start 1 and delta 0.5 give 1, 1.5, 2.
        for (int64_t i = 0; i < count; ++i) out[i] = static_cast<float>(i) * param->delta.f + param->start.f;
    } else if (type == DATA_TYPE_INT32) {
        if (param->delta.i == 0) {
            return Status(KRNERR_PARAM_ERR, "RangeLayer has invalid delta");
        }
        int* out = BlobData<int>(outputs[0]);
        // Wrapping arithmetic: a sequence past the int range is defined.
        for (int64_t i = 0; i < count; ++i) {
            // Negative steps work through the wrap: start 10, delta -2, i = 3 gives 2^32 - 6 for
            // the product, and adding 10 wraps to 4.
            out[i] = static_cast<int>(static_cast<uint32_t>(param->delta.i) * static_cast<uint32_t>(i) +
                                      static_cast<uint32_t>(param->start.i));
        }
    } else {
        LOGE("output blob of Shape Layer has wrong data type \n");
        return Status(KRNERR_INST_ERR, "output blob has wrong data type");
    }
    return Status();
}

// The class keeps its historical spelling; the registrar is named for its type.
REGISTER_CPU_ACC(CpuRagneLayerAcc, LAYER_RANGE);

}  // namespace krni
