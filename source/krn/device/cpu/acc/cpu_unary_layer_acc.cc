/*
 * Applies one scalar function to every element of a tensor. The operator structs supply the
 * function, and the CpuUnaryLayerAcc frame holds one through op_ and supplies the checks and
 * loops. Reshape has to succeed before Forward, because it lets the operator load its constants,
 * which start at zero. Forward then chooses the float, int32 or int8 overload by the output's data
 * type. Quantised int8 takes a detour through float: scaled up, passed to the float overload and
 * scaled back per channel.
 */
#include "krn/device/cpu/acc/cpu_unary_layer_acc.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "krn/core/blob_int8.h"
#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"
#include "krn/interpreter/layer_param/pow_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/naive_compute/float2int8.h"
#include "krn/utils/nan_rule.h"
#include "krn/utils/softplus.h"

namespace krni {

// The overriding Init methods below do not call this one, so param_ stays null in those operators.
Status unary_operator::Init(LayerParam* param) {
    param_ = param;
    return Status();
}

float abs_operator::operator()(float x) { return std::fabs(x); }
// Negating in unsigned arithmetic avoids signed overflow: for -2147483648, 0 - 2147483648 modulo
// 2^32 is 2147483648 again, which converts back to the argument.
int abs_operator::operator()(int x) { return x < 0 ? static_cast<int>(0u - static_cast<uint32_t>(x)) : x; }
// Arguments outside a function's domain are not filtered in this group: acosf(2) gives NaN, as do
// logf(-1) and sqrtf(-1).
float acos_operator::operator()(float x) { return acosf(x); }
float asin_operator::operator()(float x) { return asinf(x); }
float atan_operator::operator()(float x) { return atanf(x); }
float ceil_operator::operator()(float x) { return ceilf(x); }
float cos_operator::operator()(float x) { return cosf(x); }
float erf_operator::operator()(float x) { return erff(x); }
float exp_operator::operator()(float x) { return expf(x); }
float floor_operator::operator()(float x) { return floorf(x); }
float log_operator::operator()(float x) { return logf(x); }
float log_sigmoid_operator::operator()(float x) { return LogSigmoidOf(x); }
// Zero keeps its sign rather than becoming an infinity.
float reciprocal_operator::operator()(float x) { return x != 0.0f ? 1.0f / x : x; }
// Unlike the reciprocal above, zero is not special here: 0 gives infinity, and a negative x gives
// NaN.
float RSQRT_OP::operator()(float x) { return 1.0f / sqrtf(x); }
// For x = -100 the exponential overflows to infinity and the quotient becomes 0, so strongly
// negative input needs no separate case.
float sigmoid_operator::operator()(float x) { return 1.0f / (1.0f + expf(-x)); }
// +0, -0 and NaN come back unchanged.
float sign_operator::operator()(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : x); }
int sign_operator::operator()(int x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }
float sin_operator::operator()(float x) { return sinf(x); }
float softplus_operator::operator()(float x) { return SoftplusOf(x); }
float sqrt_operator::operator()(float x) { return sqrtf(x); }
float tan_operator::operator()(float x) { return tanf(x); }
float tanh_operator::operator()(float x) { return tanhf(x); }

float neg_operator::operator()(float x) { return -x; }
// Wraps, so the most negative value stays itself.
int neg_operator::operator()(int x) { return static_cast<int>(0u - static_cast<uint32_t>(x)); }
// The subtraction runs in unsigned int and the cast to uint8_t keeps the low byte: 5 becomes 251,
// read back as -5, while -128 gives 128, read back as -128.
int8_t neg_operator::operator()(int8_t x) { return static_cast<int8_t>(static_cast<uint8_t>(0u - static_cast<uint8_t>(x))); }

Status hardsigmoid_operator::Init(LayerParam* param) {
    // The cast gives null both for a missing record and for one of another type. Reshape passes
    // the error on.
    auto* p = dynamic_cast<HardSigmoidLayerParam*>(param);
    if (!p) {
        LOGE("Error: hardsigmoid layer param is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: hardsigmoid layer param is nil");
    }
    alpha       = p->alpha;
    beta        = p->beta;
    // The bounds are where the line alpha * x + beta meets 0 and 1: alpha 0.2 and beta 0.5 give
    // -2.5 and 2.5. An alpha of 0 makes them infinite or NaN, but the operator tests alpha before
    // reading them.
    lower_bound = -beta / alpha;
    upper_bound = (1.0f - beta) / alpha;
    return Status();
}

float hardsigmoid_operator::operator()(float x) {
    // A slope not above 0 swaps or loses the bounds: clamp the line itself.
    if (!(alpha > 0.0f)) return KeepNanClamp(alpha * x + beta, 0.0f, 1.0f);
    // NaN fails both comparisons and so reaches the line itself, which returns NaN. With alpha 0.2
    // and beta 0.5, x = 1 gives 0.7.
    if (x <= lower_bound) return 0.0f;
    if (x >= upper_bound) return 1.0f;
    return alpha * x + beta;
}

Status elu_operator::Init(LayerParam* param) {
    auto* p = dynamic_cast<EluLayerParam*>(param);
    if (!p) {
        LOGE("Error: layer param is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error:  layer param is nil");
    }
    alpha = p->alpha;
    return Status();
}

// With alpha 1, x = -1 gives about -0.632. NaN fails the comparison and is returned as it is.
float elu_operator::operator()(float x) { return x < 0.0f ? (expf(x) - 1.0f) * alpha : x; }

Status selu_operator::Init(LayerParam* param) {
    auto* p = dynamic_cast<SeluLayerParam*>(param);
    if (!p) {
        LOGE("Error: selu layer param is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: selu layer param is nil");
    }
    alpha = p->alpha;
    gamma = p->gamma;
    return Status();
}

// Zero and NaN take the second branch: zero gives gamma * (alpha - alpha) = 0, and NaN carries
// through expf.
float selu_operator::operator()(float x) { return x > 0.0f ? gamma * x : gamma * (expf(x) * alpha - alpha); }

Status clip_operator::Init(LayerParam* param) {
    auto* p = dynamic_cast<ClipLayerParam*>(param);
    if (!p) {
        LOGE("Error: clip layer param is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: clip layer param is nil");
    }
    min = p->min;
    max = p->max;
    // The least and the greatest int32 within the bounds, in the int32 range.
    const double lower = std::ceil(static_cast<double>(min));
    const double upper = std::floor(static_cast<double>(max));
    // The range tests come before the cast, since converting a NaN or out-of-range double to int
    // is undefined. An infinite bound ends at the matching int32 limit.
    int_min = std::isnan(lower) || lower <= INT_MIN ? INT_MIN : (lower >= INT_MAX ? INT_MAX : static_cast<int>(lower));
    int_max = std::isnan(upper) || upper >= INT_MAX ? INT_MAX : (upper <= INT_MIN ? INT_MIN : static_cast<int>(upper));
    return Status();
}

float clip_operator::operator()(float x) {
    return KeepNanClamp(x, min, max);
}

int clip_operator::operator()(int x) {
    // The lower bound is applied last and so wins. Bounds 0.2 and 0.8 contain no integer and give
    // int_min 1 and int_max 0, so every x becomes 1.
    return std::max(int_min, std::min(x, int_max));
}

Status power_operator::Init(LayerParam* param) {
    auto* p = dynamic_cast<PowLayerParam*>(param);
    if (!p) {
        LOGE("Error: pow layer param is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: pow layer param is nil");
    }
    scale    = p->scale;
    shift    = p->shift;
    exponent = p->exponent;
    return Status();
}

// Scale 2, shift 1 and exponent 2 turn x = 3 into 49. A negative base with a fractional exponent
// gives NaN.
float power_operator::operator()(float x) { return powf(x * scale + shift, exponent); }

CpuUnaryLayerAcc::~CpuUnaryLayerAcc() = default;

Status CpuUnaryLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The kind classes set op_ in their constructor; the plain frame leaves it null.
    if (!op_) {
        LOGE("Error: Unary layer init got null op\n");
        return Status(KRNERR_LAYER_ERR, "Unary layer init got null op");
    }
    return op_->Init(param_);
}

namespace {

Status UnsupportedType(DataType type) {
    LOGE("Error: CpuUnaryLayerAcc layer acc dont support datatype: %d\n", type);
    return Status(KRNERR_MODEL_ERR, "Error: CpuUnaryLayerAcc layer acc dont support datatype");
}

// The call must go through the base reference, where all three overloads are visible: a kind that
// overrides just the float form hides the other two in its own scope. Kinds without an int32 or
// int8 form then copy the input.
template <typename T>
void Apply(unary_operator& op, Blob* input, Blob* output, int count) {
    const T* in = BlobData<T>(input);
    T* out      = BlobData<T>(output);
    for (int i = 0; i < count; ++i) {
        out[i] = op(in[i]);
    }
}

// Scale list of an int8 blob: one entry, or at least one per channel.
const float* ChannelScales(Blob* blob, int channels) {
    // A blob that is not a BlobInt8, or has no resource, yields null, which the caller reports as
    // an error. The returned pointer aims into the resource's own buffer.
    auto* int8_blob            = dynamic_cast<BlobInt8*>(blob);
    IntScaleResource* resource = int8_blob ? int8_blob->GetIntResource() : nullptr;
    if (!resource) return nullptr;
    // Entries are counted from the byte size: 12 bytes are 3 scales. The count > 0 test matters
    // when channels is 0, where an empty list would otherwise pass.
    const int count = resource->scale_handle.GetBytesSize() / static_cast<int>(sizeof(float));
    return count == 1 || (count >= channels && count > 0) ? resource->scale_handle.data<float>() : nullptr;
}

// Has no null checks, so call it just for a blob that ChannelScales has accepted.
bool SingleScale(Blob* blob) {
    return static_cast<BlobInt8*>(blob)->GetIntResource()->scale_handle.GetBytesSize() ==
           static_cast<int>(sizeof(float));
}

Status ApplyQuantised(unary_operator& op, Blob* input, Blob* output) {
    // Walked over the output's dims; the input holds at least as many elements.
    const DimsVector& dims = output->GetBlobDesc().dims;
    // A rank below 2 has no channel axis; both scale pointers then stay null and the check below
    // refuses the blob.
    const int channels     = dims.size() >= 2 ? dims[1] : 0;
    const float* in_scales  = dims.size() >= 2 ? ChannelScales(input, channels) : nullptr;
    const float* out_scales = dims.size() >= 2 ? ChannelScales(output, channels) : nullptr;
    if (!in_scales || !out_scales) {
        LOGE("Error: CpuUnaryLayerAcc quantized int8 needs rank 2 or more and a scale per channel\n");
        return Status(KRNERR_MODEL_ERR, "Error: CpuUnaryLayerAcc quantized int8 needs rank 2 or more and a scale per channel");
    }
    const bool in_single  = SingleScale(input);
    const bool out_single = SingleScale(output);
    const int batch       = dims[0];
    const int plane       = DimsVectorUtils::Count(dims, 2);
    const int8_t* in      = BlobData<int8_t>(input);
    int8_t* out           = BlobData<int8_t>(output);
    for (int n = 0; n < batch; ++n) {
        for (int c = 0; c < channels; ++c) {
            const float in_scale  = in_scales[in_single ? 0 : c];
            const float out_scale = out_scales[out_single ? 0 : c];
            // With 3 channels and a plane of 4, batch 1 and channel 2 start at (1 * 3 + 2) * 4 =
            // 20 and cover elements 20 to 23.
            const int base        = (n * channels + c) * plane;
            for (int i = base; i < base + plane; ++i) {
                // For negation, a stored 50 at input scale 0.1 is 5.0, becomes -5.0, and is -100
                // at output scale 0.05. The float overload runs here even if the kind has an int8
                // form, so not_operator leaves the real value unchanged.
                out[i] = float2int8(op(static_cast<float>(in[i]) * in_scale) / out_scale);
            }
        }
    }
    return Status();
}

}  // namespace

Status CpuUnaryLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        LOGE("Error: invalid inputs count\n");
        return Status(KRNERR_LAYER_ERR, "layer's inputs size must >= 1");
    }
    if (!op_) {
        LOGE("Error: Unary layer got null op\n");
        return Status(KRNERR_LAYER_ERR, "Unary layer got undefined op");
    }
    Blob* input         = inputs[0];
    Blob* output        = outputs[0];
    const DataType type = output->GetBlobDesc().data_type;
    // The input is read in the output's type, over the output's count.
    if (input->GetBlobDesc().data_type != type) {
        return UnsupportedType(input->GetBlobDesc().data_type);
    }
    const int count = DimsVectorUtils::Count(output->GetBlobDesc().dims);
    // A larger input is accepted, and its elements past the output's count are ignored.
    if (DimsVectorUtils::Count(input->GetBlobDesc().dims) < count) {
        LOGE("Error: CpuUnaryLayerAcc input holds fewer elements than the output\n");
        return Status(KRNERR_LAYER_ERR, "CpuUnaryLayerAcc input holds fewer elements than the output");
    }
    if (type == DATA_TYPE_FLOAT) {
        Apply<float>(*op_, input, output, count);
    } else if (type == DATA_TYPE_INT32) {
        Apply<int>(*op_, input, output, count);
    } else if (type == DATA_TYPE_INT8 && !(param_ && param_->quantized)) {
        // Int8 without the quantised flag, or without a param record, goes byte by byte to the
        // int8 overload with no scales involved.
        Apply<int8_t>(*op_, input, output, count);
    } else if (type == DATA_TYPE_INT8) {
        return ApplyQuantised(*op_, input, output);
    } else {
        return UnsupportedType(type);
    }
    return Status();
}

// A new kind needs an operator, a class declared in the header and a registration in this list.
REGISTER_CPU_ACC(CpuAbsLayerAcc, LAYER_ABS);
REGISTER_CPU_ACC(CpuAcosLayerAcc, LAYER_ACOS);
REGISTER_CPU_ACC(CpuAsinLayerAcc, LAYER_ASIN);
REGISTER_CPU_ACC(CpuAtanLayerAcc, LAYER_ATAN);
REGISTER_CPU_ACC(CpuCeilLayerAcc, LAYER_CEIL);
REGISTER_CPU_ACC(CpuClipLayerAcc, LAYER_CLIP);
REGISTER_CPU_ACC(CpuCosLayerAcc, LAYER_COS);
REGISTER_CPU_ACC(CpuEluLayerAcc, LAYER_ELU);
REGISTER_CPU_ACC(CpuErfLayerAcc, LAYER_ERF);
REGISTER_CPU_ACC(CpuExpLayerAcc, LAYER_EXP);
REGISTER_CPU_ACC(CpuFloorLayerAcc, LAYER_FLOOR);
REGISTER_CPU_ACC(CpuHardSigmoidLayerAcc, LAYER_HARDSIGMOID);
REGISTER_CPU_ACC(CpuLogLayerAcc, LAYER_LOG);
REGISTER_CPU_ACC(CpuLogSigmoidLayerAcc, LAYER_LOGSIGMOID);
REGISTER_CPU_ACC(CpuNegLayerAcc, LAYER_NEG);
REGISTER_CPU_ACC(CpuNotLayerAcc, LAYER_NOT);
REGISTER_CPU_ACC(CpuReciprocalLayerAcc, LAYER_RECIPROCAL);
REGISTER_CPU_ACC(CpuRsqrtLayerAcc, LAYER_RSQRT);
REGISTER_CPU_ACC(CpuSeluLayerAcc, LAYER_SELU);
REGISTER_CPU_ACC(CpuSigmoidLayerAcc, LAYER_SIGMOID);
REGISTER_CPU_ACC(CpuSignLayerAcc, LAYER_SIGN);
REGISTER_CPU_ACC(CpuSinLayerAcc, LAYER_SIN);
REGISTER_CPU_ACC(CpuSoftplusLayerAcc, LAYER_SOFTPLUS);
REGISTER_CPU_ACC(CpuSqrtLayerAcc, LAYER_SQRT);
REGISTER_CPU_ACC(CpuTanLayerAcc, LAYER_TAN);
REGISTER_CPU_ACC(CpuTanhLayerAcc, LAYER_TANH);
REGISTER_CPU_ACC(CpuPowLayerAcc, LAYER_POWER);

}  // namespace krni
