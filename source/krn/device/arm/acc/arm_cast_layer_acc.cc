#include "krn/device/arm/acc/arm_cast_layer_acc.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/arm/arm_util.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// Truncation toward zero, defined for every float: NaN gives 0, values
// beyond the int32 range the nearest end.
int32_t FloatToInt32(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (value <= -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

}  // namespace

ArmCastLayerAcc::~ArmCastLayerAcc() = default;

Status ArmCastLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "Error: cast needs one input and one output");
    }
    const BlobDesc& in = inputs[0]->GetBlobDesc();
    const BlobDesc& out = outputs[0]->GetBlobDesc();
    if (in.data_format != out.data_format) {
        return Status(KRNERR_LAYER_ERR, "Unsupported data format in cast");
    }
    // Both blobs are read over the output's extent.
    if (!DimsVectorUtils::Equal(in.dims, out.dims)) {
        return Status(KRNERR_LAYER_ERR, "Error: cast input and output dims differ");
    }
    int64_t count = DimsVectorUtils::Count(out.dims);
    if (out.data_format == DATA_FORMAT_NC4HW4) {
        const int64_t channels = out.dims.size() > 1 ? out.dims[1] : 1;
        // No channels: nothing to convert.
        count = channels <= 0 ? 0 : count / channels * ((channels + 3) / 4 * 4);
    }
    if (count <= 0) {
        return Status();
    }
    void* src = GetBlobHandlePtr(inputs[0]->GetHandle());
    void* dst = GetBlobHandlePtr(outputs[0]->GetHandle());
    if (in.data_type == out.data_type) {
        if (in.data_type != DATA_TYPE_FLOAT && in.data_type != DATA_TYPE_INT32 && in.data_type != DATA_TYPE_BFP16) {
            return Status(KRNERR_LAYER_ERR, "Unsupported data type in cast");
        }
        if (src != dst) {
            std::memcpy(dst, src, static_cast<size_t>(count) * DataTypeUtils::GetBytesSize(in.data_type));
        }
        return Status();
    }
    if (in.data_type == DATA_TYPE_FLOAT && out.data_type == DATA_TYPE_INT32) {
        const float* from = static_cast<const float*>(src);
        int32_t* to = static_cast<int32_t*>(dst);
        for (int64_t i = 0; i < count; ++i) {
            to[i] = FloatToInt32(from[i]);
        }
        return Status();
    }
    if (in.data_type == DATA_TYPE_INT32 && out.data_type == DATA_TYPE_FLOAT) {
        const int32_t* from = static_cast<const int32_t*>(src);
        float* to = static_cast<float*>(dst);
        for (int64_t i = 0; i < count; ++i) {
            to[i] = static_cast<float>(from[i]);
        }
        return Status();
    }
    return Status(KRNERR_LAYER_ERR, "Unsupported data type in cast");
}

REGISTER_ARM_ACC(ArmCastLayerAcc, LAYER_CAST);
REGISTER_ARM_LAYOUT(LAYER_CAST, DATA_FORMAT_NC4HW4);
REGISTER_ARM_LAYOUT(LAYER_CAST, DATA_FORMAT_NCHW);

}  // namespace krni
