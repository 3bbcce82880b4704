/*
 * Computes (scale * x + shift) ^ exponent over a packed float blob, four lanes at a time.
 * DoForward first sorts the exponent into one of four cases: zero, a small whole number, a large
 * whole number, or anything else. Small whole exponents are multiplied out by IntegerPower and the
 * last two cases use the vector pow. Just the last case needs to know which lanes are real,
 * because it may warn about a base.
 */
#include "krn/device/arm/acc/arm_pow_layer_acc.h"

#include <cmath>

#include "krn/device/arm/acc/KRNVector.h"
#include "krn/device/arm/acc/arm_unary_layer_acc.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/pow_layer_param.h"

namespace krni {

namespace {

// Integer exponents up to this magnitude multiply step by step; larger ones
// take powf, so a model cannot make a run take billions of steps per lane.
constexpr float kMaxStepExponent = 64.0f;

// (v * v) * v ... |k| factors of v, v = 1 / v first for k < 0.
Float4 IntegerPower(Float4 v, int k) {
    // Inverting the base first lets one loop serve both signs: k = -2 gives (1 / v) * (1 / v).
    if (k < 0) {
        v = Float4(1.0f) / v;
    }
    // Starting from v means |k| - 1 multiplications, so k = 3 loops twice. k = 0 would return v,
    // which is why DoForward handles it before calling.
    Float4 y = v;
    for (int i = 1; i < (k < 0 ? -k : k); ++i) {
        y = y * v;
    }
    return y;
}

}  // namespace

ArmPowLayerAcc::~ArmPowLayerAcc() = default;

Status ArmPowLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<PowLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    if (outputs.empty() || outputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        return Status(KRNERR_MODEL_ERR, "Error: layer acc dont support datatype");
    }
    long count = 0;
    RETURN_ON_NEQ(ArmElementwiseCount(inputs, outputs, &count), KRN_OK);
    const float* src = reinterpret_cast<const float*>(GetBlobHandlePtr(inputs[0]->GetHandle()));
    float* dst = reinterpret_cast<float*>(GetBlobHandlePtr(outputs[0]->GetHandle()));
    const long groups = count / 4;

    const float exponent = param->exponent;
    const float rounded = std::roundf(exponent);
    const bool stepwise = std::fabs(rounded) <= kMaxStepExponent;
    // The cast is made only within the step limit, as converting a float too large for int is
    // undefined.
    const int k = stepwise ? static_cast<int>(rounded) : 0;
    const float d = (stepwise ? static_cast<float>(k) : rounded) - exponent;
    // The tolerance is absolute: 0.99999994 differs from 1 by about 6e-8 and counts as 1. A NaN or
    // infinite exponent makes d NaN, fails this test and goes to the last loop.
    const bool integer = (0.0f < d ? d : -d) < 1.1920929e-7f;
    const Float4 scale(param->scale);
    const Float4 shift(param->shift);
    if (integer && stepwise && k == 0) {
        for (long g = 0; g < groups; ++g) {
            Float4::save(dst + 4 * g, Float4(1.0f));
        }
        return Status();
    }
    if (integer && stepwise) {
        for (long g = 0; g < groups; ++g) {
            Float4::save(dst + 4 * g, IntegerPower(scale * Float4::load(src + 4 * g) + shift, k));
        }
        return Status();
    }
    if (integer) {
        // A whole exponent: a negative base is fine for powf.
        for (long g = 0; g < groups; ++g) {
            Float4::save(dst + 4 * g, Float4::pow(scale * Float4::load(src + 4 * g) + shift, Float4(exponent)));
        }
        return Status();
    }
    // Warns once, for real lanes only: pad lanes hold no data.
    const DimsVector& dims = outputs[0]->GetBlobDesc().dims;
    const long channels = dims.size() > 1 ? dims[1] : 1;
    const long blocks = (channels + 3) / 4;
    const long plane = groups / (blocks > 0 ? blocks : 1) / (dims.empty() ? 1 : (dims[0] > 0 ? dims[0] : 1));
    for (long g = 0; g < groups; ++g) {
        // Groups run plane by plane within a block, then block by block within a batch. With 6
        // channels and a plane of 10, group 13 is in block 1, where 6 - 4 = 2 lanes are real.
        const long block = plane > 0 ? (g / plane) % blocks : 0;
        const long left = channels - 4 * block;
        const int lanes = static_cast<int>(left < 4 ? left : 4);
        Float4::save(dst + 4 * g,
                     Float4::pow(scale * Float4::load(src + 4 * g) + shift, Float4(exponent), lanes, &pow_warned_));
    }
    return Status();
}

bool ArmPowLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT;
}

REGISTER_ARM_ACC(ArmPowLayerAcc, LAYER_POWER);
REGISTER_ARM_LAYOUT(LAYER_POWER, DATA_FORMAT_NC4HW4);

}  // namespace krni
