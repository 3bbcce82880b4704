#include "krn/device/arm/acc/arm_layer_norm_layer_acc.h"

#include <cmath>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/KRNVector.h"
#include "krn/interpreter/layer_param/layer_norm_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// One group of n values: compensated four-lane sums over the first 4*floor(n/4),
// plain sums over the rest, then the scaled and shifted normal form.
void LayerNormGroup(const float* x, const float* gamma, const float* beta, float* out, long n, float eps) {
    const long nv = n / 4 * 4;
    Float4 s, c, s2, c2;
    for (long i = 0; i < nv; i += 4) {
        const Float4 v = Float4::load(x + i);
        const Float4 y = v - c;
        const Float4 t = s + y;
        c = (t - s) - y;
        s = t;
        const Float4 y2 = v * v - c2;
        const Float4 t2 = s2 + y2;
        c2 = (t2 - s2) - y2;
        s2 = t2;
    }
    float tail = 0.0f, tail2 = 0.0f;
    for (long i = nv; i < n; ++i) {
        tail += x[i];
        tail2 += x[i] * x[i];
    }
    const float count = static_cast<float>(n);
    const float mean = ((((tail + s[0]) + s[1]) + s[2]) + s[3]) / count;
    const float e2 = ((((tail2 + s2[0]) + s2[1]) + s2[2]) + s2[3]) / count;
    const float inv = 1.0f / std::sqrt(e2 - mean * mean + eps);
    const float mean_inv = mean * inv;
    const Float4 inv4(inv), mean_inv4(mean_inv);
    for (long i = 0; i < nv; i += 4) {
        const Float4 g = Float4::load(gamma + i);
        Float4::save(out + i, (Float4::load(x + i) * inv4) * g + (Float4::load(beta + i) - g * mean_inv4));
    }
    for (long i = nv; i < n; ++i) {
        out[i] = ((x[i] * inv) * gamma[i]) + (beta[i] - gamma[i] * mean_inv);
    }
}

}  // namespace

ArmLayerNormLayerAcc::~ArmLayerNormLayerAcc() = default;

Status ArmLayerNormLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<LayerNormLayerParam*>(param_);
    if (!param) {
        LOGE("Error: param is nil\n");
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    if (inputs.size() < 3) {
        LOGE("Error: LayerNorm has invalid inputs\n");
        return Status(KRNERR_PARAM_ERR, "Error: LayerNorm has invalid inputs");
    }
    const DimsVector& in_dims = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    const int rank = static_cast<int>(out_dims.size());
    const int r = param->reduce_dims_size;
    if (r < 0 || r > rank || in_dims != out_dims) {
        LOGE("Error: LayerNorm has invalid inputs\n");
        return Status(KRNERR_PARAM_ERR, "Error: LayerNorm has invalid inputs");
    }
    const int64_t groups = DimsVectorUtils::CheckedCount(out_dims, 0, rank - r);
    const int64_t n = DimsVectorUtils::CheckedCount(out_dims, rank - r);
    if (groups == 0 || n == 0) {
        LOGE("Error: blob count is zero\n");
        return Status(KRNERR_INST_ERR, "Error: blob count is zero");
    }
    const DataType type = outputs[0]->GetBlobDesc().data_type;
    if (type != DATA_TYPE_FLOAT || inputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        LOGE("Error: ArmLayerNormLayerAcc layer acc dont support datatype: %d\n", static_cast<int>(type));
        return Status(KRNERR_MODEL_ERR, "Error: ArmLayerNormLayerAcc layer acc dont support datatype");
    }
    for (int i = 1; i < 3; ++i) {
        if (inputs[i]->GetBlobDesc().data_type != DATA_TYPE_FLOAT || BlobElementCount(inputs[i]) < n) {
            LOGE("Error: LayerNorm has invalid inputs\n");
            return Status(KRNERR_PARAM_ERR, "Error: LayerNorm has invalid inputs");
        }
    }
    const float* x = BlobData<float>(inputs[0]);
    const float* gamma = BlobData<float>(inputs[1]);
    const float* beta = BlobData<float>(inputs[2]);
    float* out = BlobData<float>(outputs[0]);
    for (int64_t g = 0; g < groups; ++g) {
        LayerNormGroup(x + g * n, gamma, beta, out + g * n, static_cast<long>(n), param->eps);
    }
    return Status();
}

REGISTER_ARM_ACC(ArmLayerNormLayerAcc, LAYER_LAYER_NORM);
REGISTER_ARM_LAYOUT(LAYER_LAYER_NORM, DATA_FORMAT_NCHW);

}  // namespace krni
