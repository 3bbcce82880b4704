/*
 * Normalises four channels at a time, since an NC4HW4 block interleaves four channels pixel by
 * pixel. DoForward admits float blobs and hands over to Exec, which checks the records and dims,
 * then copies scale and bias into zero-padded scratch so that whole blocks can be loaded. Each
 * block is read once for the mean, again for the deviations around it, and a third time to write
 * the result. Lanes whose float statistics are not good enough are then computed again in double
 * and overwritten.
 */
#include "krn/device/arm/acc/arm_instance_norm_layer_acc.h"

#include <cmath>
#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/KRNVector.h"
#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/device/arm/acc/compute/quad_moments.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/instance_norm_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/norm_statistics.h"

namespace krni {

namespace {

// Float values of the buffer (half widened) into `slots` floats, the tail 0;
// false when it holds fewer than `count` values of a float or half type.
bool PaddedConstants(RawBuffer& buffer, float* dst, int count, int slots) {
    // Clearing first leaves zeros in the lanes past the last channel: with 6 channels and 8 slots,
    // slots 6 and 7 stay 0.
    std::memset(dst, 0, slots * sizeof(float));
    if (buffer.GetBytesSize() == 0) {
        // An empty buffer counts as all zeros, which is how a layer without bias passes.
        return true;
    }
    RawBuffer widened = buffer.GetDataType() == DATA_TYPE_HALF ? ConvertHalfHandle(buffer) : buffer;
    // The type is read from the original buffer, so the test does not depend on the type the
    // widened copy carries.
    const bool float_data = buffer.GetDataType() == DATA_TYPE_HALF || buffer.GetDataType() == DATA_TYPE_FLOAT;
    // Measured in floats after widening: 6 channels need 24 bytes. Values beyond the count are
    // ignored.
    if (!float_data || widened.GetBytesSize() / static_cast<int>(sizeof(float)) < count) {
        return false;
    }
    std::memcpy(dst, widened.data<float>(), count * sizeof(float));
    return true;
}

}  // namespace

ArmInstanceNormLayerAcc::~ArmInstanceNormLayerAcc() = default;

Status ArmInstanceNormLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    const DataType data_type = inputs[0]->GetBlobDesc().data_type;
    // The output's type is checked too, because Exec reinterprets both handles as float.
    if (data_type != DATA_TYPE_FLOAT || outputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        LOGE("Error: layer acc dont support datatype: %d\n", static_cast<int>(data_type));
        return Status(KRNERR_MODEL_ERR, "Error: layer acc dont support datatype");
    }
    return Exec(inputs, outputs);
}

Status ArmInstanceNormLayerAcc::Exec(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<InstanceNormLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    auto* res = dynamic_cast<InstanceNormLayerResource*>(resource_);
    if (!res) {
        return Status(KRNERR_MODEL_ERR, "Error: layer resource is nil");
    }
    const DimsVector& dims = outputs[0]->GetBlobDesc().dims;
    // One shape, taken from the output, indexes both blobs, so their dims have to be equal.
    if (!DimsVectorUtils::Equal(dims, inputs[0]->GetBlobDesc().dims) || dims.size() < 2) {
        return Status(KRNERR_PARAM_ERR, "Error: instance norm input and output dims differ");
    }
    const ArmPackedShape shape(dims);
    const long batch = shape.batch, channels = shape.channels, hw = shape.plane, blocks = shape.blocks;
    // An empty blob succeeds here, before scratch is requested or anything is divided by the plane
    // size.
    if (batch <= 0 || channels <= 0 || hw <= 0) {
        return Status();
    }
    void* scale_slot = nullptr;
    void* bias_slot = nullptr;
    // Sized in whole blocks because Float4 loads read four values even for a partly filled last
    // block. Both arrays are in use throughout the loop, hence two slots.
    RETURN_ON_NEQ(ArmAccWorkspace(context_, blocks * 4 * sizeof(float), 0, &scale_slot), KRN_OK);
    RETURN_ON_NEQ(ArmAccWorkspace(context_, blocks * 4 * sizeof(float), 1, &bias_slot), KRN_OK);
    float* scale = static_cast<float*>(scale_slot);
    float* bias = static_cast<float*>(bias_slot);
    // An empty scale is refused separately, since PaddedConstants would accept it as zeros and
    // every output would be just the bias.
    if (res->scale_handle.GetBytesSize() == 0 ||
        !PaddedConstants(res->scale_handle, scale, static_cast<int>(channels), static_cast<int>(blocks * 4)) ||
        !PaddedConstants(res->bias_handle, bias, static_cast<int>(channels), static_cast<int>(blocks * 4))) {
        LOGE("Error: instance norm constants do not match %ld channels\n", channels);
        return Status(KRNERR_PARAM_ERR, "Error: instance norm constants do not match channels");
    }
    const float* in = reinterpret_cast<const float*>(GetBlobHandlePtr(inputs[0]->GetHandle()));
    float* out = reinterpret_cast<float*>(GetBlobHandlePtr(outputs[0]->GetHandle()));
    const Float4 count(static_cast<float>(hw));
    const Float4 eps(param->eps);
    for (long n = 0; n < batch; ++n) {
        for (long b = 0; b < blocks; ++b) {
            // Blocks lie hw * 4 floats apart: with 2 blocks per item and hw = 6, item 1, block 1
            // starts at (1 * 2 + 1) * 24 = 72.
            const float* src = in + (n * blocks + b) * hw * 4;
            float* dst = out + (n * blocks + b) * hw * 4;
            const Float4 mean = QuadSum(src, hw) / count;
            Float4 deviations, squares, shift, var;
            QuadDeviations(src, hw, mean, &deviations, &squares);
            QuadMoments(deviations, squares, static_cast<float>(hw), &shift, &var);
            // With var 3, eps 1 and scale 2, a is 1 / 2 * 2 = 1; a value 4 above the mean with
            // bias 0.5 and no shift gives 4.5.
            const Float4 a = Float4(1.0f) / Float4::sqrt(var + eps) * Float4::load(scale + b * 4);
            const Float4 t = Float4::load(bias + b * 4);
            // From the deviation: x * a less mean * a lost the spread in float
            // where the mean is large against it.
            for (long p = 0; p < hw; ++p) {
                Float4::save(dst + p * 4, ((Float4::load(src + p * 4) - mean) - shift) * a + t);
            }
            // A channel whose float sums fall short of the rule, or whose
            // 1 / sqrt(var + eps) times its scale passes float's range where
            // the rule's product of the three does not, in double as the CPU
            // device takes it.
            for (int lane = 0; lane < 4; ++lane) {
                if (FloatStatisticsHold(squares[lane], var[lane] + eps[lane]) && std::isfinite(a[lane])) continue;
                // Starting at the lane and stepping by 4 picks out one channel: lane 2 takes
                // floats 2, 6, 10 and so on.
                const Standardiser standard(src + lane, hw, param->eps, 4);
                for (long p = 0; p < hw; ++p) {
                    dst[p * 4 + lane] = standard(src[p * 4 + lane], scale[b * 4 + lane], bias[b * 4 + lane]);
                }
            }
        }
    }
    return Status();
}

bool ArmInstanceNormLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT;
}

REGISTER_ARM_ACC(ArmInstanceNormLayerAcc, LAYER_INST_BATCH_NORM);
// Exec's block indexing relies on this layout and does not check the blob's format itself.
REGISTER_ARM_LAYOUT(LAYER_INST_BATCH_NORM, DATA_FORMAT_NC4HW4);

}  // namespace krni
