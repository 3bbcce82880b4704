/*
 * Applies channel-wise or element-wise arithmetic to dense blobs: a slope for negative values, a
 * bias, a sign-based product with channel 0, and a shift of 32-bit words. The first two share a
 * base whose Init converts the weights to float and hands the converted resource on, which is why
 * their Forward can read `resource_` as floats. Reshape accepts everything, so each Forward does
 * its own checks on types and sizes before its loops write.
 */
#include "krn/device/cpu/acc/cpu_channel_layer_acc.h"

#include <cstdint>

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/interpreter/layer_param/bias_add_layer_param.h"
#include "krn/interpreter/layer_param/bit_shift_layer_param.h"
#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "krn/utils/blob_data_utils.h"

namespace krni {

namespace {

// The 4-byte type without a name that bit shift serves like int32.
constexpr int kUnnamedWordType = 6;

}  // namespace

// Each Forward takes its sizes from the blobs' current dims, so nothing has to be prepared or
// cached when they change.
#define DEFINE_NOOP_RESHAPE(class_name)                                                                      \
    Status class_name::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {       \
        return Status();                                                                                     \
    }

DEFINE_NOOP_RESHAPE(CpuPReluLayerAcc)
DEFINE_NOOP_RESHAPE(CpuBiasAddLayerAcc)
DEFINE_NOOP_RESHAPE(CpuSignedMulLayerAcc)
DEFINE_NOOP_RESHAPE(CpuBitShiftLayerAcc)

#undef DEFINE_NOOP_RESHAPE

CpuFloatWeightsLayerAcc::CpuFloatWeightsLayerAcc(LayerType resource_type) : resource_type_(resource_type) {}

Status CpuFloatWeightsLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                                     const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ConvertToFloatResource(resource_type_, resource, &float_resource_), KRN_OK);
    // Only a raw pointer is passed on, so the member `float_resource_` must keep the converted
    // copy alive for the later forwards; a local owner would free it when Init returns.
    return CpuLayerAcc::Init(context, param, float_resource_.get(), inputs, outputs);
}

CpuPReluLayerAcc::CpuPReluLayerAcc() : CpuFloatWeightsLayerAcc(LAYER_PRELU) {}

CpuBiasAddLayerAcc::CpuBiasAddLayerAcc() : CpuFloatWeightsLayerAcc(LAYER_BIAS_ADD) {}

Status CpuPReluLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<PReluLayerParam*>(param_);
    if (!param) {
        LOGE("Error: PReluLayerParam is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: PReluLayerParam is nil");
    }
    auto* resource = dynamic_cast<PReluLayerResource*>(resource_);
    if (!resource) {
        LOGE("Error: PReluLayerResource is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: PReluLayerResource is nil");
    }
    if (!FloatInOut(inputs, outputs)) {
        return UnsupportedDataType("CpuPReluLayerAcc", outputs);
    }
    const DimsVector& dims = outputs[0]->GetBlobDesc().dims;
    // Rank below 2 gives 0 channels instead of reading past the end of dims; CheckChannelWeights
    // then refuses such dims.
    const int channels     = dims.size() >= 2 ? dims[1] : 0;
    const int slopes       = FloatCount(resource->slope_handle);
    const bool shared      = param->SharesOneSlope(slopes);
    // A shared slope needs one weight however many channels there are; otherwise one per channel
    // is required, which keeps slope[...] in range below.
    RETURN_ON_NEQ(CheckChannelWeights("CpuPReluLayerAcc", dims, slopes, shared ? 1 : channels), KRN_OK);
    const int plane = DimsVectorUtils::Count(dims, 2);
    // `plane` is the divisor in the loop, so zero has to leave before it.
    if (plane == 0) {
        LOGE("Error: blob count is zero\n");
        return Status(KRNERR_INST_ERR, "Error: blob count is zero");
    }
    const int count    = DimsVectorUtils::Count(dims);
    const float* slope = resource->slope_handle.data<float>();
    const float* in    = BlobData<float>(inputs[0]);
    float* out         = BlobData<float>(outputs[0]);
    for (int i = 0; i < count; ++i) {
        const float x = in[i];
        // i / plane numbers the channels through the whole batch and the modulo brings that back
        // into one item. With dims 2x3x4, plane is 4: element 17 gives 17 / 4 = 4, then 4 % 3 = 1,
        // so slope[1]. NaN fails the comparison and passes through unchanged.
        out[i]        = x < 0.0f ? x * (shared ? slope[0] : slope[(i / plane) % channels]) : x;
    }
    return Status();
}

Status CpuBiasAddLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* resource = dynamic_cast<BiasAddLayerResource*>(resource_);
    if (!resource) {
        return Status(KRNERR_MODEL_ERR, "Error: BiasAddLayerResource is nil");
    }
    if (!FloatInOut(inputs, outputs)) {
        return UnsupportedDataType("CpuBiasAddLayerAcc", outputs);
    }
    const DimsVector& dims = outputs[0]->GetBlobDesc().dims;
    const int channels     = dims.size() >= 2 ? dims[1] : 0;
    // Must come before dims[0] and bias[c] are read: it refuses a rank below 2 and fewer bias
    // values than channels.
    RETURN_ON_NEQ(CheckChannelWeights("CpuBiasAddLayerAcc", outputs[0]->GetBlobDesc().dims, FloatCount(resource->bias_handle),
                                    channels),
                  KRN_OK);
    const int batch   = dims[0];
    const int plane   = DimsVectorUtils::Count(dims, 2);
    const float* bias = resource->bias_handle.data<float>();
    const float* in   = BlobData<float>(inputs[0]);
    float* out        = BlobData<float>(outputs[0]);
    // Both pointers just advance, so the loops have to nest in memory order: batch, channel, then
    // plane.
    for (int n = 0; n < batch; ++n) {
        for (int c = 0; c < channels; ++c) {
            for (int i = 0; i < plane; ++i) {
                *out++ = *in++ + bias[c];
            }
        }
    }
    return Status();
}

Status CpuSignedMulLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<SignedMulLayerParam*>(param_);
    if (!param) {
        LOGE("Error: SignedMulLayerParam is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: SignedMulLayerParam is nil");
    }
    if (!FloatInOut(inputs, outputs)) {
        return UnsupportedDataType("CpuSignedMulLayerAcc", outputs);
    }
    // This kind has no weights, hence the two zeros; the call is made for its checks of rank and
    // counts, on which dims[0] and dims[1] below rely.
    RETURN_ON_NEQ(CheckChannelWeights("CpuSignedMulLayerAcc", outputs[0]->GetBlobDesc().dims, 0, 0), KRN_OK);
    const DimsVector& dims = outputs[0]->GetBlobDesc().dims;
    const float r          = 1.0f / param->gamma;
    const int batch        = dims[0];
    const int channels     = dims[1];
    const int plane        = DimsVectorUtils::Count(dims, 2);
    for (int n = 0; n < batch; ++n) {
        const float* in = BlobData<float>(inputs[0]) + n * channels * plane;
        float* out      = BlobData<float>(outputs[0]) + n * channels * plane;
        // The first pass completes a whole batch item before any product is taken, since the
        // products need channel 0's values from it. The input item is not read again after this
        // loop.
        for (int i = 0; i < channels * plane; ++i) {
            const float d = in[i] - param->alpha;
            // Zero and NaN fail both comparisons and yield d itself, so x equal to alpha has sign
            // 0 and NaN carries on. With alpha 0.5, beta 1 and gamma 2, x = 0.7 gives (1 + 1) *
            // 0.5 = 1, x = 0.5 gives 0.5 and x = 0.1 gives 0.
            const float s = d > 0.0f ? 1.0f : (d < 0.0f ? -1.0f : d);
            out[i]        = (s + param->beta) * r;
        }
        // Channel 0 last, so every channel uses channel 0's first-pass value.
        for (int c = channels - 1; c >= 0; --c) {
            for (int k = 0; k < plane; ++k) {
                // With first-pass values 0.5 in channel 0 and 1 in channel 1, channel 1 becomes
                // 0.5 and then channel 0 becomes 0.25. Counting upwards would multiply channel 1
                // by 0.25 instead.
                out[c * plane + k] = out[k] * out[c * plane + k];
            }
        }
    }
    return Status();
}

Status CpuBitShiftLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<BitShiftLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    auto word_type = [](Blob* blob) {
        const int type = blob->GetBlobDesc().data_type;
        return type == DATA_TYPE_INT32 || type == kUnnamedWordType;
    };
    // The empty lists are tested first, so that element 0 is not read from them.
    if (inputs.empty() || outputs.empty() || !word_type(inputs[0]) || !word_type(outputs[0])) {
        return UnsupportedDataType("CpuBitShiftLayerAcc", outputs);
    }
    const int count = DimsVectorUtils::Count(inputs[0]->GetBlobDesc().dims);
    // The loop runs over the input's count, so a larger output is accepted and its tail stays
    // unwritten.
    if (DimsVectorUtils::Count(outputs[0]->GetBlobDesc().dims) < count) {
        LOGE("Error: CpuBitShiftLayerAcc output holds fewer elements than the input\n");
        return Status(KRNERR_PARAM_ERR, "Error: CpuBitShiftLayerAcc output holds fewer elements than the input");
    }
    // C++ leaves a shift of a 32-bit word by 32 or more undefined, hence the modulo: 33 shifts by
    // 1, 32 leaves the word as it is, and -1 wraps to 4294967295 and shifts by 31.
    const uint32_t bits = static_cast<uint32_t>(param->bits) % 32u;
    const uint32_t* in  = BlobData<uint32_t>(inputs[0]);
    uint32_t* out       = BlobData<uint32_t>(outputs[0]);
    for (int i = 0; i < count; ++i) {
        // Unsigned words make the right shift fill with zeros: -8 (0xfffffff8) shifted right by 1
        // gives 0x7ffffffc, not -4.
        out[i] = param->direction != 0 ? in[i] << bits : in[i] >> bits;
    }
    return Status();
}

// For the two kinds with weights, the layer type here has to agree with the one their constructor
// gives the base, which selects how the resource is converted.
REGISTER_CPU_ACC(CpuPReluLayerAcc, LAYER_PRELU);
REGISTER_CPU_ACC(CpuBiasAddLayerAcc, LAYER_BIAS_ADD);
REGISTER_CPU_ACC(CpuSignedMulLayerAcc, LAYER_SIGNED_MUL);
REGISTER_CPU_ACC(CpuBitShiftLayerAcc, LAYER_BITSHIFT);

}  // namespace krni
