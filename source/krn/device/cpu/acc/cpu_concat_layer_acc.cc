#include "krn/device/cpu/acc/cpu_concat_layer_acc.h"

#include <algorithm>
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

// The scales that turn an input's int8 values into the output's.
struct Requantise {
    bool on         = false;
    float scale     = 0.0f;
    int zero        = 0;
    float out_scale = 0.0f;
    int out_zero    = 0;
};

// `count` elements of `source` at `target`: requantised, or bytes as they
// are (in place too: element i is read before it is written).
void WriteRun(char* target, const char* source, int64_t count, int bytes, const Requantise& r) {
    if (!r.on) {
        std::memmove(target, source, static_cast<size_t>(count * bytes));
        return;
    }
    const int8_t* q = reinterpret_cast<const int8_t*>(source);
    for (int64_t i = 0; i < count; ++i) {
        const float value = static_cast<float>(q[i] - r.zero) * r.scale / r.out_scale;
        target[i]         = float2int8(static_cast<float>(r.out_zero) + value);
    }
}

}  // namespace

Status CpuConcatLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ConcatLayerParam*>(param_);
    if (!param) {
        LOGE("Error: ConcatLayerParam is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: ConcatLayerParam is nil");
    }
    if (inputs.empty() || outputs.empty()) {
        LOGE("Error: invalid inputs count\n");
        return Status(KRNERR_LAYER_ERR, "Concat layer has no input");
    }
    const DimsVector& dims0    = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    const int bytes            = ElementBytes(inputs[0]);
    // A scalar, of no dims, takes the axes of a one-element list.
    const int rank = std::max(static_cast<int>(dims0.size()), 1);
    const int axis = param->axis < 0 ? param->axis + rank : param->axis;
    if (axis < 0 || axis >= rank) {
        return InvalidParam();
    }
    Requantise r;
    r.on = outputs[0]->GetBlobDesc().data_type == DATA_TYPE_INT8 && SingleScale(outputs[0], &r.out_scale, &r.out_zero);
    for (Blob* input : inputs) {
        r.on = r.on && SingleScale(input, &r.scale, &r.zero);
    }
    char* output = BlobData<char>(outputs[0]);

    // One input is a copy at any rank, a scalar included: the layer removal
    // pass writes one where a network output must keep its name.
    if (inputs.size() == 1) {
        const int64_t count = ElementCount(inputs[0]);
        if (bytes == 0 || out_dims != dims0 || ElementBytes(outputs[0]) != bytes || count < 0) {
            return InvalidParam();
        }
        if (count > 0 && inputs[0]->GetHandle().base) {
            WriteRun(output, BlobData<char>(inputs[0]), count, bytes, r);
        }
        return Status();
    }

    // Every input must match input 0 off the axis and have input 0's element
    // size, and the output must hold exactly their sum along it.
    int64_t extent = 0;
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

    int64_t offset = 0;
    for (Blob* input : inputs) {
        const int64_t extent_j = input->GetBlobDesc().dims[axis];
        const int64_t block    = extent_j * inner;
        if (!input->GetHandle().base) {
            offset += extent_j;
            continue;
        }
        const char* source = BlobData<char>(input);
        if (r.on) {
            SingleScale(input, &r.scale, &r.zero);
        }
        for (int64_t n = 0; n < outer; ++n) {
            WriteRun(output + ((n * total + offset) * inner) * bytes, source + n * block * bytes, block, bytes, r);
        }
        offset += extent_j;
    }
    return Status();
}

REGISTER_CPU_ACC(CpuConcatLayerAcc, LAYER_CONCAT);

}  // namespace krni
