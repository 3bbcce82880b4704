/*
 * Applies a leaky slope to negative values of packed float or bfloat16 blobs. Init has
 * allocateBufferParam copy the slopes from the resource into a float buffer of this object, either
 * one shared value or one per channel rounded up to whole groups of four. DoForward then checks
 * the blobs against that buffer and runs PReluRun, which handles both element types through float
 * lanes. The buffer and the shared flag are set at Init and read on every run, so a run depends on
 * a successful Init.
 */
#include "krn/device/arm/acc/arm_prelu_layer_acc.h"

#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/KRNVector.h"
#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "krn/utils/bfp16.h"
#include "krn/utils/blob_data_utils.h"

namespace krni {

namespace {

// Shared by the set-up and the run so that both report missing records with the same code and
// text.
Status PReluParamIsNil() {
    LOGE("Error: param is nil\n");
    return Status(KRNERR_PARAM_ERR, "Error: param is nil");
}

// Lane by lane: slope * v below 0, v otherwise.
inline Float4 PReluLanes(const Float4& v, const Float4& slope) {
    // The comparison is false for NaN and for -0.0, so both take the unchanged branch.
    return Float4::select(Float4::lt(v, Float4(0.0f)), v * slope, v);
}

template <typename T>
void PReluRun(const T* src, T* dst, const float* slopes, bool shared, const ArmPackedShape& shape) {
    // Each group is widened, computed and narrowed through this buffer. All four inputs are read
    // before any output is written, so src and dst may be the same memory.
    float lanes[4];
    for (long n = 0; n < shape.batch; ++n) {
        for (long z = 0; z < shape.blocks; ++z) {
            // A block's four channels each have their own slope, loaded once per block. The load
            // reads four floats even when the last block has fewer channels, hence the rounded-up
            // buffer.
            const Float4 slope = shared ? Float4(slopes[0]) : Float4::load(slopes + z * 4);
            const long base = (n * shape.blocks + z) * shape.plane * 4;
            for (long p = 0; p < shape.plane; ++p) {
                const T* in = src + base + p * 4;
                for (int l = 0; l < 4; ++l) lanes[l] = static_cast<float>(in[l]);
                Float4::save(lanes, PReluLanes(Float4::load(lanes), slope));
                for (int l = 0; l < 4; ++l) dst[base + p * 4 + l] = T(lanes[l]);
            }
        }
    }
}

}  // namespace

ArmPReluLayerAcc::~ArmPReluLayerAcc() = default;

Status ArmPReluLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                              const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    // Follows the base Init because it works from param_ and resource_.
    return allocateBufferParam(inputs, outputs);
}

Status ArmPReluLayerAcc::allocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<PReluLayerParam*>(param_);
    auto* res = dynamic_cast<PReluLayerResource*>(resource_);
    if (!param || !res) {
        return PReluParamIsNil();
    }
    // A buffer that is already filled is kept. The member is assigned as the last step below, so a
    // failed attempt leaves it empty and a later call tries again.
    if (buffer_slope_.GetBytesSize() > 0) {
        return Status();
    }
    RawBuffer slopes = res->slope_handle.GetDataType() == DATA_TYPE_HALF ? ConvertHalfHandle(res->slope_handle)
                                                                          : res->slope_handle;
    const DimsVector& dims = outputs[0]->GetBlobDesc().dims;
    const int channels = dims.size() > 1 ? dims[1] : 1;
    // Any type other than float, after half has been widened, counts as no slopes and ends in the
    // mismatch error below.
    const int available = slopes.GetDataType() == DATA_TYPE_FLOAT ? slopes.GetBytesSize() / 4 : 0;
    shared_ = param->SharesOneSlope(available);
    const int count = shared_ ? 1 : channels;
    if (available < count || count < 1) {
        LOGE("Error: PReLU slope count %d does not match %d channels\n", available, channels);
        return Status(KRNERR_PARAM_ERR, "Error: PReLU slope count does not match channels");
    }
    // 6 channels take (6 + 3) / 4 * 4 = 8 slots. The copy below writes just the first 6, so the
    // pad lanes' slope of 0 rests on a new RawBuffer starting out zeroed.
    const int slots = shared_ ? 1 : (count + 3) / 4 * 4;
    RawBuffer filled(slots * static_cast<int>(sizeof(float)), 16);
    std::memcpy(filled.data<float>(), slopes.data<float>(), count * sizeof(float));
    filled.SetDataType(DATA_TYPE_FLOAT);
    buffer_slope_ = filled;
    return Status();
}

Status ArmPReluLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    const DataType type = inputs[0]->GetBlobDesc().data_type;
    if (type != DATA_TYPE_FLOAT && type != DATA_TYPE_BFP16) {
        return ArmDataTypeRefused("PReLU", type);
    }
    if (!dynamic_cast<PReluLayerParam*>(param_)) {
        return PReluParamIsNil();
    }
    const ArmPackedShape shape(inputs[0]->GetBlobDesc().dims);
    // The blobs may have another shape than at Init. PReluRun uses one shape for both of them, and
    // a channel count beyond the buffer's slots would make it load slopes past the end.
    if (!(shape == ArmPackedShape(outputs[0]->GetBlobDesc().dims)) || outputs[0]->GetBlobDesc().data_type != type ||
        (!shared_ && shape.channels > buffer_slope_.GetBytesSize() / static_cast<long>(sizeof(float)))) {
        LOGE("Error: PReLU slope count does not match channels\n");
        return Status(KRNERR_PARAM_ERR, "Error: PReLU slope count does not match channels");
    }
    const float* slopes = buffer_slope_.data<float>();
    if (type == DATA_TYPE_FLOAT) {
        PReluRun(BlobData<float>(inputs[0]), BlobData<float>(outputs[0]), slopes, shared_, shape);
    } else {
        PReluRun(BlobData<bfp16_struct>(inputs[0]), BlobData<bfp16_struct>(outputs[0]), slopes, shared_, shape);
    }
    return Status();
}

bool ArmPReluLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_BFP16;
}

REGISTER_ARM_ACC(ArmPReluLayerAcc, LAYER_PRELU);
REGISTER_ARM_LAYOUT(LAYER_PRELU, DATA_FORMAT_NC4HW4);
REGISTER_ARM_BFP16(LAYER_PRELU);

}  // namespace krni
