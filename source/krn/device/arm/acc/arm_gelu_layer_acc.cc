/*
 * Applies GELU to float blobs four lanes at a time, with two kernels that differ in how they
 * approximate the normal distribution function. DoForward refuses non-float blobs and differing
 * shapes, then picks the kernel by the context's precision. Both kernels step in whole groups of
 * four, so they rely on the packed element count.
 */
#include "krn/device/arm/acc/arm_gelu_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/arm/acc/KRNVector.h"
#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/device/arm/arm_util.h"
#include "krn/utils/blob_data_utils.h"

namespace krni {

// tanh(v) as 1 - 2 / (exp(2v) + 1): the same function to about 1e-7
// absolute (all GELU needs, as t + 1 is what it uses) at a third of the cost
// of a tanh call per lane; it saturates to -1 and 1 at both ends.
void GeluTanhForm(const float* src, float* dst, long count) {
    // scale already holds the factor 2 of exp(2v), so the loop multiplies by it once. For x = 1, u
    // is 1.044715, t about 0.6824 and the result about 0.8412.
    const Float4 cubic(0.044715f), scale(2.0f * 0.7978845608f), one(1.0f), two(2.0f), half(0.5f);
    for (long i = 0; i < count; i += 4) {
        const Float4 x = Float4::load(src + i);
        const Float4 u = x * x * x * cubic + x;
        const Float4 t = one - two / (Float4::exp(u * scale) + one);
        Float4::save(dst + i, Float4::zero_factor_product(x, (t + one) * half));
    }
}

// erf(z) from the Chebyshev-fitted erfc(|z|) = t * exp(-z^2 - 1.26551223 +
// t * P(t)), t = 1 / (1 + |z| / 2), with the terms added in rising powers.
void GeluErfForm(const float* src, float* dst, long count) {
    static const float kTerms[9] = {1.00002368f,  0.37409196f, 0.09678418f,  -0.18628806f, 0.27886807f,
                                    -1.13520398f, 1.48851587f, -0.82215223f, 0.17087277f};
    const Float4 one(1.0f), half(0.5f), zero(0.0f);
    for (long i = 0; i < count; i += 4) {
        const Float4 x = Float4::load(src + i);
        // Phi(x) = (1 + erf(x / sqrt(2))) / 2, hence the scaling of x by 0.70710678 here and the
        // (e + one) * half at the end.
        const Float4 z = x * Float4(0.70710678f);
        const Float4 t = one / (Float4::abs(z) * half + one);
        Float4 q = Float4::neg(z) * z - Float4(1.26551223f);
        Float4 power = t;
        // Term i is multiplied by t to the power i + 1. At x = 0, t is 1 and the terms sum to
        // about 1.26551226, which cancels the constant: q is about 0, c about 1 and Phi 0.5.
        for (float term : kTerms) {
            q = q + power * Float4(term);
            power = power * t;
        }
        const Float4 c = t * Float4::exp(q);
        // c is erfc(|z|), so the sign of z is put back here: for x = 1, c is about 0.3173 and e
        // 0.6827; for x = -1, e is -0.6827.
        const Float4 e = Float4::select(Float4::lt(z, zero), c - one, one - c);
        Float4::save(dst + i, Float4::zero_factor_product(x, (e + one) * half));
    }
}

ArmGeluLayerAcc::~ArmGeluLayerAcc() = default;

Status ArmGeluLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT ||
        outputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        return ArmDataTypeRefused("GELU", inputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT
                                              ? inputs[0]->GetBlobDesc().data_type
                                              : outputs[0]->GetBlobDesc().data_type);
    }
    const ArmPackedShape shape(outputs[0]->GetBlobDesc().dims);
    if (!(shape == ArmPackedShape(inputs[0]->GetBlobDesc().dims))) {
        LOGE("ArmGeluLayerAcc input and output shapes differ\n");
        return Status(KRNERR_LAYER_ERR, "ArmGeluLayerAcc input and output shapes differ");
    }
    // Without a context the precision counts as automatic, which leads to the tanh form.
    const Precision precision = context_ ? context_->GetPrecision() : PRECISION_AUTO;
    const float* src = BlobData<float>(inputs[0]);
    float* dst = BlobData<float>(outputs[0]);
    if (precision == PRECISION_NORMAL || precision == PRECISION_HIGH) {
        GeluErfForm(src, dst, shape.count());
    } else {
        GeluTanhForm(src, dst, shape.count());
    }
    return Status();
}

bool ArmGeluLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT;
}

REGISTER_ARM_ACC(ArmGeluLayerAcc, LAYER_GELU);
REGISTER_ARM_LAYOUT(LAYER_GELU, DATA_FORMAT_NC4HW4);

}  // namespace krni
