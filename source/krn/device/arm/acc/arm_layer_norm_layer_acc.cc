#include "krn/device/arm/acc/arm_layer_norm_layer_acc.h"

#include <cmath>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/KRNVector.h"
#include "krn/device/arm/acc/compute/quad_moments.h"
#include "krn/interpreter/layer_param/layer_norm_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/norm_statistics.h"

namespace krni {

namespace {

// The lanes of v added in order after `tail`.
float Fold(float tail, const Float4& v) {
    return (((tail + v[0]) + v[1]) + v[2]) + v[3];
}

// One group of n values: the whole quads through the shared packed sums
// (QuadSum, QuadDeviations), their lanes folded in order after the last n % 4
// values summed plainly. The mean, then the variance around it, never
// negative; out = ((x - mean) - shift) * inv * gamma + beta, shift the mean's
// own rounding. E[x^2] - mean^2, and x * inv less mean * inv, lost every digit
// in float where the mean is large against the spread. Where float's sums
// fall short of the rule (FloatStatisticsHold: squares past its range, or
// below its normal values beside a smaller epsilon), the group is taken in
// double, as the CPU device takes it.
void LayerNormGroup(const float* x, const float* gamma, const float* beta, float* out, long n, float eps) {
    const long quads = n / 4, nv = quads * 4;
    const float count = static_cast<float>(n);
    float sum = 0.0f;
    for (long i = nv; i < n; ++i) sum += x[i];
    const float mean = Fold(sum, QuadSum(x, quads)) / count;
    Float4 deviations, squares;
    QuadDeviations(x, quads, Float4(mean), &deviations, &squares);
    float tail = 0.0f, tail_squares = 0.0f;
    for (long i = nv; i < n; ++i) {
        const float d = x[i] - mean;
        tail += d;
        tail_squares += d * d;
    }
    const float all_squares = Fold(tail_squares, squares);
    Float4 shift, variance;
    QuadMoments(Float4(Fold(tail, deviations)), Float4(all_squares), count, &shift, &variance);
    if (!FloatStatisticsHold(all_squares, variance[0] + eps)) {
        const Standardiser standard(x, n, eps);
        for (long i = 0; i < n; ++i) out[i] = standard(x[i], gamma[i], beta[i]);
        return;
    }
    const float inv = 1.0f / std::sqrt(variance[0] + eps);
    const Float4 inv4(inv), mean4(mean);
    for (long i = 0; i < nv; i += 4) {
        const Float4 scaled = ((Float4::load(x + i) - mean4) - shift) * inv4;
        Float4::save(out + i, scaled * Float4::load(gamma + i) + Float4::load(beta + i));
    }
    for (long i = nv; i < n; ++i) {
        out[i] = ((x[i] - mean) - shift[0]) * inv * gamma[i] + beta[i];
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

bool ArmLayerNormLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT;
}

REGISTER_ARM_ACC(ArmLayerNormLayerAcc, LAYER_LAYER_NORM);
REGISTER_ARM_LAYOUT(LAYER_LAYER_NORM, DATA_FORMAT_NCHW);

}  // namespace krni
