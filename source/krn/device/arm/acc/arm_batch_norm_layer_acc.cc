/*
 * Multiplies each channel by a scale and adds a bias on packed blobs, four channels at a time.
 * Init reads the resource once and lays the constants out in the same blocks of four, or as a
 * single float when one scale serves all channels. DoForward checks types, dims and the size of
 * those constants, then runs one template loop for float or bfloat16. The scale layer inherits all
 * of this unchanged. The shared flag and the two packed buffers tie the steps together, so they
 * must agree in form.
 */
#include "krn/device/arm/acc/arm_batch_norm_layer_acc.h"

#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/KRNVector.h"
#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/utils/bfp16.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

Status ConstantsMismatch() {
    LOGE("Error: batch norm constants do not match channels\n");
    return Status(KRNERR_PARAM_ERR, "Error: batch norm constants do not match channels");
}

// A float copy of the buffer (half widened); false for other element types.
bool FloatCopy(RawBuffer& buffer, RawBuffer* copy) {
    if (buffer.GetBytesSize() > 0 && buffer.GetDataType() == DATA_TYPE_HALF) {
        *copy = ConvertHalfHandle(buffer);
        return true;
    }
    *copy = buffer;
    // An empty buffer passes whatever its type tag, which lets a layer without a bias through.
    return buffer.GetBytesSize() == 0 || buffer.GetDataType() == DATA_TYPE_FLOAT;
}

// `slots` floats, zero-filled, the first `count` from the source.
RawBuffer PackedConstants(const RawBuffer& source, int slots, int count) {
    RawBuffer packed(slots * static_cast<int>(sizeof(float)));
    if (count > 0) {
        std::memcpy(packed.data<float>(), source.data<float>(), count * sizeof(float));
    }
    return packed;
}

// T is the stored element type; the arithmetic is done in Float4 either way. Each group of four is
// loaded before it is saved, so src and dst may be the same memory.
template <typename T>
void ScaleBiasBlocks(const T* src, T* dst, const float* scale, const float* bias, bool shared, long batch,
                     long blocks, long hw) {
    for (long n = 0; n < batch; ++n) {
        for (long b = 0; b < blocks; ++b) {
            // Shared constants are one float long, so that value is spread over the four lanes; a
            // four-float load would run past the buffer.
            const Float4 k = shared ? Float4(scale[0]) : Float4::load(scale + b * 4);
            const Float4 t = shared ? Float4(bias[0]) : Float4::load(bias + b * 4);
            // Blocks lie one after another, each holding hw groups of four. With 2 blocks and hw =
            // 12, batch 1 block 0 starts at (1 * 2 + 0) * 48 = 96.
            const long offset = (n * blocks + b) * hw * 4;
            for (long p = 0; p < hw; ++p) {
                Float4::save(dst + offset + p * 4, Float4::load(src + offset + p * 4) * k + t);
            }
        }
    }
}

}  // namespace

ArmBatchNormLayerAcc::~ArmBatchNormLayerAcc() = default;

Status ArmBatchNormLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                                  const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The base Init comes first because allocateBufferParam reads the member resource_, not the
    // argument.
    RETURN_ON_NEQ(ArmLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    return allocateBufferParam(inputs, outputs);
}

Status ArmBatchNormLayerAcc::allocateBufferParam(const std::vector<Blob*>& inputs,
                                                 const std::vector<Blob*>& outputs) {
    auto* res = dynamic_cast<BatchNormLayerResource*>(resource_);
    if (!res || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    RawBuffer scale, bias;
    if (!FloatCopy(res->scale_handle, &scale) || !FloatCopy(res->bias_handle, &bias)) {
        return ConstantsMismatch();
    }
    const DimsVector& dims = outputs[0]->GetBlobDesc().dims;
    const int channels = dims.size() > 1 ? dims[1] : 1;
    const int scale_count = scale.GetBytesSize() / static_cast<int>(sizeof(float));
    const int bias_count = bias.GetBytesSize() / static_cast<int>(sizeof(float));
    shared_channel = scale_count == 1;
    const int needed = shared_channel ? 1 : channels;
    // Longer lists are accepted and cut to `needed`. With 6 channels, 4 scales are refused, while
    // 8 pass and the first six are copied. A bias is held to the same minimum, unless it is empty.
    if (channels < 0 || scale_count < needed || scale_count < 1 || (bias_count > 0 && bias_count < needed)) {
        return ConstantsMismatch();
    }
    // Rounded up so that the last block can load four floats: 6 channels take 8 slots, the last
    // two 0.
    const int slots = shared_channel ? 1 : (channels + 3) / 4 * 4;
    if (packed_scale.GetBytesSize() == 0) {
        packed_scale = PackedConstants(scale, slots, needed);
    }
    if (packed_bias.GetBytesSize() == 0) {
        // A missing bias copies nothing and leaves all slots 0, so the loop adds 0 and needs no
        // separate form without a bias.
        packed_bias = PackedConstants(bias, slots, bias_count > 0 ? needed : 0);
    }
    return Status();
}

Status ArmBatchNormLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    const DataType data_type = inputs[0]->GetBlobDesc().data_type;
    if ((data_type != DATA_TYPE_FLOAT && data_type != DATA_TYPE_BFP16) ||
        outputs[0]->GetBlobDesc().data_type != data_type) {
        // When the two types differ, the refusal names the output's type; otherwise it names the
        // type they share.
        return ArmDataTypeRefused("BatchNorm", data_type == outputs[0]->GetBlobDesc().data_type
                                                   ? data_type
                                                   : outputs[0]->GetBlobDesc().data_type);
    }
    const DimsVector& dims = outputs[0]->GetBlobDesc().dims;
    if (!DimsVectorUtils::Equal(dims, inputs[0]->GetBlobDesc().dims)) {
        return Status(KRNERR_PARAM_ERR, "Error: batch norm input and output dims differ");
    }
    const ArmPackedShape shape(dims);
    const int slots = packed_scale.GetBytesSize() / static_cast<int>(sizeof(float));
    // The loop loads four constants per block, so a shorter list would be read past its end. Eight
    // slots serve two blocks; 9 channels make three blocks, need 12 and are refused.
    if (slots < 1 || packed_bias.GetBytesSize() != packed_scale.GetBytesSize() ||
        (!shared_channel && slots < shape.blocks * 4)) {
        return ConstantsMismatch();
    }
    const float* scale = packed_scale.data<float>();
    const float* bias = packed_bias.data<float>();
    void* src = GetBlobHandlePtr(inputs[0]->GetHandle());
    void* dst = GetBlobHandlePtr(outputs[0]->GetHandle());
    if (data_type == DATA_TYPE_FLOAT) {
        ScaleBiasBlocks(static_cast<const float*>(src), static_cast<float*>(dst), scale, bias, shared_channel,
                        shape.batch, shape.blocks, shape.plane);
    } else {
        ScaleBiasBlocks(static_cast<const bfp16_struct*>(src), static_cast<bfp16_struct*>(dst), scale, bias,
                        shared_channel, shape.batch, shape.blocks, shape.plane);
    }
    return Status();
}

// Adds no behaviour of its own, so the scale layer's resource must also pass the cast to
// BatchNormLayerResource in allocateBufferParam.
ArmScaleLayerAcc::~ArmScaleLayerAcc() = default;

bool ArmBatchNormLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_BFP16;
}

REGISTER_ARM_ACC(ArmBatchNormLayerAcc, LAYER_BATCH_NORM);
REGISTER_ARM_LAYOUT(LAYER_BATCH_NORM, DATA_FORMAT_NC4HW4);
// Both batch-norm layer types run the same class, so a change to it reaches them both, and
// LAYER_SCALE through inheritance.
REGISTER_ARM_ACC(ArmBatchNormLayerAcc, LAYER_BATCH_NORM_EX);
REGISTER_ARM_ACC(ArmScaleLayerAcc, LAYER_SCALE);
REGISTER_ARM_LAYOUT(LAYER_SCALE, DATA_FORMAT_NC4HW4);
REGISTER_ARM_BFP16(LAYER_BATCH_NORM);
REGISTER_ARM_BFP16(LAYER_BATCH_NORM_EX);
REGISTER_ARM_BFP16(LAYER_SCALE);

}  // namespace krni
