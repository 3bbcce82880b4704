/*
 * Turns each element into a scaled sign of its distance from a threshold, then multiplies every
 * channel by the result of channel 0 at the same pixel. DoForward picks the element type and Exec
 * does the work in two passes over each batch. The second pass works on the output alone, so the
 * first must have finished the whole batch.
 */
#include "krn/device/arm/acc/arm_signed_mul_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/arm/acc/KRNVector.h"
#include "krn/device/arm/acc/arm_unary_layer_acc.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

ArmSignedMulLayerAcc::~ArmSignedMulLayerAcc() = default;

Status ArmSignedMulLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "Error: element-wise layer needs an input and an output");
    }
    const DataType data_type = inputs[0]->GetBlobDesc().data_type;
    if (data_type == DATA_TYPE_FLOAT) {
        return Exec<float>(inputs, outputs);
    }
    if (data_type == DATA_TYPE_BFP16) {
        return Exec<bfp16_struct>(inputs, outputs);
    }
    return ArmDataTypeRefused("SignedMul", data_type);
}

// Arithmetic is done in float for both types. With bfloat16, the second pass multiplies values
// that the first pass has already narrowed on saving.
template <typename T>
Status ArmSignedMulLayerAcc::Exec(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<SignedMulLayerParam*>(param_);
    if (!param) {
        LOGE("Error: SignedMulLayerParam is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: SignedMulLayerParam is nil");
    }
    long count = 0;
    RETURN_ON_NEQ(ArmElementwiseCount(inputs, outputs, &count), KRN_OK);
    // A gamma of 0 makes this infinite rather than trapping, which is the case the threshold level
    // below allows for.
    const float g = 1.0f / param->gamma;
    // In double from the single-precision values, then rounded once.
    const Float4 above(static_cast<float>((1.0 + static_cast<double>(param->beta)) * g * 0.5));
    // Both constants are halved because each lane adds two of them. For beta 1 and gamma 2, above
    // is 0.5 and below is 0, so a lane over alpha gives 1, one under it gives 0, and one equal to
    // it takes level, 0.5.
    const Float4 below(static_cast<float>((static_cast<double>(param->beta) - 1.0) * g * 0.5));
    const Float4 alpha(param->alpha);
    // At the threshold the sign is 0: (0 + beta) / gamma as the CPU device
    // computes it, where P + M would be inf - inf for a gamma of 0.
    const Float4 level((0.0f + param->beta) * g);

    const DimsVector& dims = outputs[0]->GetBlobDesc().dims;
    // Absent dims count as 1, so blobs of fewer than three dims run through the same loops.
    const long batch = dims.empty() ? 1 : dims[0];
    const long blocks = ((dims.size() > 1 ? dims[1] : 1) + 3) / 4;
    const long plane = dims.size() > 2 ? DimsVectorUtils::Count(dims, 2) : 1;
    const T* src = reinterpret_cast<const T*>(GetBlobHandlePtr(inputs[0]->GetHandle()));
    T* dst = reinterpret_cast<T*>(GetBlobHandlePtr(outputs[0]->GetHandle()));
    for (long n = 0; n < batch; ++n) {
        const T* in = src + n * blocks * plane * 4;
        T* out = dst + n * blocks * plane * 4;
        for (long j = 0; j < blocks * plane; ++j) {
            const Float4 x = Float4::load(in + 4 * j);
            const Float4 t1 = Float4::select(Float4::gt(x, alpha), above, below);
            const Float4 t2 = Float4::select(Float4::gt(alpha, x), below, above);
            // A NaN difference is its own sign, as on the CPU device.
            const Float4 d = x - alpha;
            const Float4 signed_value = Float4::select(Float4::eq(x, alpha), level, t1 + t2);
            // d equals itself unless it is NaN, so this select passes NaN through instead of a
            // sign.
            Float4::save(out + 4 * j, Float4::select(Float4::eq(d, d), signed_value, d));
        }
        // Block 0 last: every block reads channel 0 before it changes.
        for (long block = blocks - 1; block >= 0; --block) {
            for (long p = 0; p < plane; ++p) {
                T* group = out + (block * plane + p) * 4;
                // Lane 0 of block 0 is channel 0, so out[4 * p] is its value at pixel p. It is
                // copied before the save, and in block 0 it multiplies itself: 0.5 becomes 0.25.
                // Were block 0 done first, later blocks would be scaled by 0.25 instead of 0.5.
                const Float4 first(static_cast<float>(out[4 * p]));
                Float4::save(group, Float4::load(group) * first);
            }
        }
    }
    return Status();
}

bool ArmSignedMulLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_BFP16;
}

REGISTER_ARM_ACC(ArmSignedMulLayerAcc, LAYER_SIGNED_MUL);
REGISTER_ARM_LAYOUT(LAYER_SIGNED_MUL, DATA_FORMAT_NC4HW4);
REGISTER_ARM_BFP16(LAYER_SIGNED_MUL);

}  // namespace krni
