#include "krn/device/cpu/acc/cpu_concat_layer_acc.h"

#include <cstring>

#include "krn/core/blob_int8.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"
#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/layer/concat_layer.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/naive_compute/float2int8.h"

namespace krni {

namespace {

// The single scale and zero point of an int8 blob; false unless the blob has
// exactly one scale (a missing zero point counts as 0).
bool SingleScale(Blob* blob, float* scale, int* zero_point) {
    auto* int8_blob = dynamic_cast<BlobInt8*>(blob);
    IntScaleResource* resource = int8_blob ? int8_blob->GetIntResource() : nullptr;
    if (!resource || resource->scale_handle.GetBytesSize() != static_cast<int>(sizeof(float))) {
        return false;
    }
    *scale      = resource->scale_handle.data<float>()[0];
    *zero_point = resource->zero_point_handle.GetBytesSize() >= 1 ? resource->zero_point_handle.data<int8_t>()[0]
                                                                  : 0;
    return true;
}

Status InvalidParam() {
    LOGE("Error: Concat layer param invalid\n");
    return Status(KRNERR_PARAM_ERR, "Concat layer param invalid");
}

}  // namespace

Status CpuConcatLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ConcatLayerParam*>(param_);
    if (!param) {
        LOGE("Error: ConcatLayerParam is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: ConcatLayerParam is nil");
    }
    // One input is a copy, as on the Metal device.
    if (inputs.empty() || outputs.empty()) {
        LOGE("Error: invalid inputs count\n");
        return Status(KRNERR_LAYER_ERR, "Concat layer's inputs size must >= 1");
    }
    const DimsVector& dims0 = inputs[0]->GetBlobDesc().dims;
    const int rank          = static_cast<int>(dims0.size());
    const int axis          = param->axis < 0 ? param->axis + rank : param->axis;
    if (axis < 0 || axis >= rank) {
        return InvalidParam();
    }
    // Every input must match input 0 off the axis and have input 0's element
    // size, and the output must hold exactly their sum along it.
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    const int bytes            = ElementBytes(inputs[0]);
    int64_t extent             = 0;
    for (Blob* input : inputs) {
        const DimsVector& dims = input->GetBlobDesc().dims;
        if (!ConcatLayerCheckShape(dims0, dims, axis, true) || ElementBytes(input) != bytes) {
            return InvalidParam();
        }
        extent += dims[axis];
    }
    if (bytes == 0 || !ConcatLayerCheckShape(dims0, out_dims, axis, true) || out_dims[axis] != extent ||
        ElementBytes(outputs[0]) != bytes || ElementCount(outputs[0]) < 0) {
        return InvalidParam();
    }
    const int64_t outer = DimsVectorUtils::Count(dims0, 0, axis);
    const int64_t inner = DimsVectorUtils::Count(dims0, axis + 1);
    const int64_t total = out_dims[axis];
    char* output        = BlobData<char>(outputs[0]);

    float out_scale = 0.0f;
    int out_zero    = 0;
    bool requantise = outputs[0]->GetBlobDesc().data_type == DATA_TYPE_INT8 &&
                      SingleScale(outputs[0], &out_scale, &out_zero);
    for (Blob* input : inputs) {
        float scale = 0.0f;
        int zero    = 0;
        requantise  = requantise && SingleScale(input, &scale, &zero);
    }

    int64_t offset = 0;
    for (Blob* input : inputs) {
        const int64_t extent_j = input->GetBlobDesc().dims[axis];
        const int64_t block    = extent_j * inner;
        if (!input->GetHandle().base) {
            offset += extent_j;
            continue;
        }
        const char* source = BlobData<char>(input);
        float scale        = 0.0f;
        int zero           = 0;
        if (requantise) {
            SingleScale(input, &scale, &zero);
        }
        for (int64_t n = 0; n < outer; ++n) {
            char* target = output + ((n * total + offset) * inner) * bytes;
            if (!requantise) {
                std::memcpy(target, source + n * block * bytes, static_cast<size_t>(block * bytes));
                continue;
            }
            const int8_t* q = reinterpret_cast<const int8_t*>(source) + n * block;
            for (int64_t i = 0; i < block; ++i) {
                const float value = static_cast<float>(q[i] - zero) * scale / out_scale;
                target[i]         = float2int8(static_cast<float>(out_zero) + value);
            }
        }
        offset += extent_j;
    }
    return Status();
}

REGISTER_CPU_ACC(CpuConcatLayerAcc, LAYER_CONCAT);

}  // namespace krni
