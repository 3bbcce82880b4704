#include "krn/device/arm/acc/arm_normalize_layer_acc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/KRNVector.h"
#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/normalize_layer_param.h"
#include "krn/layer/normalize_rule.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/norm_statistics.h"

namespace krni {

namespace {

// Per pixel, the largest (or smallest) real channel value, folded from
// channel 0 as the CPU device does.
void ExtremeNorm(const float* src, float* divisor, long channels, long hw, bool largest) {
    for (long p = 0; p < hw; ++p) {
        float d = src[p * 4];
        for (long c = 1; c < channels; ++c) {
            const float v = src[((c / 4) * hw + p) * 4 + c % 4];
            d = largest ? (v > d ? v : d) : (v < d ? v : d);
        }
        divisor[p] = d;
    }
}

// Per pixel, lane sums of |x| (p 1) or x * x (p 2) over the blocks, pad lanes
// left out, then ((l0 + l1) + l2) + l3; p 2 takes the root, at least epsilon.
// A pixel whose float sum falls short of the rule (FloatStatisticsHold) gets
// a NaN divisor: DoForward takes it in double.
void SumNorm(const float* src, float* acc, float* divisor, long channels, long hw, int p, float epsilon) {
    const long blocks = (channels + 3) / 4;
    const long rem = channels % 4;
    // Lanes of the last block that hold channels.
    Int4Raw real;
    for (int l = 0; l < 4; ++l) real[l] = rem == 0 || l < rem ? -1 : 0;
    for (long i = 0; i < hw * 4; ++i) acc[i] = 0.0f;
    for (long b = 0; b < blocks; ++b) {
        const bool last = b == blocks - 1;
        for (long q = 0; q < hw; ++q) {
            Float4 x = Float4::load(src + (b * hw + q) * 4);
            // Pad lanes may hold anything an earlier layer wrote there.
            if (last) x = Float4::select(real, x, Float4(0.0f));
            const Float4 a = Float4::load(acc + q * 4);
            Float4::save(acc + q * 4, p == 1 ? a + Float4::abs(x) : a + x * x);
        }
    }
    for (long q = 0; q < hw; ++q) {
        const float* l = acc + q * 4;
        float d = ((l[0] + l[1]) + l[2]) + l[3];
        const bool holds = FloatStatisticsHold(d, p == 2 ? std::max(d, epsilon * epsilon) : 1.0f);
        if (p == 2) {
            d = std::sqrt(d);
            d = epsilon > d ? epsilon : d;
        }
        divisor[q] = holds ? d : std::numeric_limits<float>::quiet_NaN();
    }
}

}  // namespace

ArmNormalizeLayerAcc::~ArmNormalizeLayerAcc() = default;

Status ArmNormalizeLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        LOGE("Error: invalid inputs count\n");
        return Status(KRNERR_LAYER_ERR, "Error: ARM Normalize needs an input and an output");
    }
    auto* param = dynamic_cast<NormalizeLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    const int p = param->p;
    // The layer's shape step refuses such a record first.
    if (NormalizeFaultOf(*param) != NormalizeFault::kNone) {
        LOGE("Error: layer param is not supported now\n");
        return Status(KRNERR_COMMAND_QUEUE, "Error: layer param is not supported now");
    }
    const DataType data_type = outputs[0]->GetBlobDesc().data_type;
    if (data_type != DATA_TYPE_FLOAT || inputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        LOGE("Error: layer acc dont support datatype: %d\n", static_cast<int>(data_type));
        return Status(KRNERR_MODEL_ERR, "Error: layer acc dont support datatype");
    }
    const DimsVector& dims = outputs[0]->GetBlobDesc().dims;
    if (!DimsVectorUtils::Equal(dims, inputs[0]->GetBlobDesc().dims) || dims.size() < 2) {
        return Status(KRNERR_PARAM_ERR, "Error: normalize input and output dims differ");
    }
    const ArmPackedShape shape(dims);
    const long batch = shape.batch, channels = shape.channels, hw = shape.plane, blocks = shape.blocks;
    if (batch <= 0 || channels <= 0 || hw <= 0) {
        return Status();
    }
    void* work = nullptr;
    // Four accumulator lanes and one divisor per pixel.
    RETURN_ON_NEQ(ArmAccWorkspace(context_, hw * 5 * sizeof(float), 0, &work), KRN_OK);
    float* acc = static_cast<float*>(work);
    float* divisor = acc + hw * 4;
    const float* in = reinterpret_cast<const float*>(GetBlobHandlePtr(inputs[0]->GetHandle()));
    float* out = reinterpret_cast<float*>(GetBlobHandlePtr(outputs[0]->GetHandle()));
    for (long n = 0; n < batch; ++n) {
        const float* src = in + n * blocks * hw * 4;
        float* dst = out + n * blocks * hw * 4;
        if (p == 1 || p == 2) {
            SumNorm(src, acc, divisor, channels, hw, p, param->epsilon);
        } else {
            ExtremeNorm(src, divisor, channels, hw, p == INT_MAX);
        }
        for (long b = 0; b < blocks; ++b) {
            for (long q = 0; q < hw; ++q) {
                const long at = (b * hw + q) * 4;
                Float4::save(dst + at, Float4::load(src + at) / Float4(divisor[q]));
            }
        }
        for (long q = 0; q < hw && (p == 1 || p == 2); ++q) {
            if (!std::isnan(divisor[q])) continue;
            const double norm =
                NormInDouble(p, param->epsilon, channels, [&](long c) { return src[((c / 4) * hw + q) * 4 + c % 4]; });
            for (long b = 0; b < blocks; ++b) {
                for (long at = (b * hw + q) * 4; at < (b * hw + q + 1) * 4; ++at) {
                    dst[at] = static_cast<float>(src[at] / norm);
                }
            }
        }
    }
    return Status();
}

bool ArmNormalizeLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT;
}

REGISTER_ARM_ACC(ArmNormalizeLayerAcc, LAYER_NORMALIZE);
REGISTER_ARM_LAYOUT(LAYER_NORMALIZE, DATA_FORMAT_NC4HW4);

}  // namespace krni
