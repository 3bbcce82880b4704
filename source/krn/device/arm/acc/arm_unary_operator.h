#ifndef KRN_DEVICE_ARM_ACC_ARM_UNARY_OPERATOR_H_
#define KRN_DEVICE_ARM_ACC_ARM_UNARY_OPERATOR_H_

#include <cmath>

#include "krn/core/status.h"
#include "krn/device/arm/acc/KRNVector.h"
#include "krn/interpreter/layer_param/layer_param.h"
#include "krn/utils/bfp16.h"
#include "krn/utils/softplus.h"

namespace krni {

// The function of a one-operand element-wise layer on four lanes. Every lane
// is computed in single precision with the C library's single-precision
// functions, so results match a scalar loop over them bit for bit.
class arm_unary_operator {
public:
    virtual ~arm_unary_operator() = default;

    // Keeps the layer param (not owned); members with constants copy them
    // instead and fail without their record.
    virtual Status Init(LayerParam* param) {
        param_ = param;
        return Status();
    }
    // The exact four-lane function.
    virtual Float4 Apply(const Float4& v) const = 0;
    // The form used below high precision; here it computes the same values.
    virtual Float4 ApplyFast(const Float4& v) const { return Apply(v); }
    // groups groups of four: dst = Apply (or ApplyFast) of src; dst may equal
    // src. Bfloat16 is widened and the result truncated.
    virtual void Run(const float* src, float* dst, long groups, bool fast) const = 0;
    virtual void Run(const bfp16_struct* src, bfp16_struct* dst, long groups, bool fast) const = 0;

protected:
    LayerParam* param_ = nullptr;
};

// The loops of a member, with its Compute (and ComputeFast) inlined.
template <typename Derived>
class arm_unary_operator_impl : public arm_unary_operator {
public:
    Float4 Apply(const Float4& v) const override { return self().Compute(v); }
    Float4 ApplyFast(const Float4& v) const override { return self().ComputeFast(v); }
    void Run(const float* src, float* dst, long groups, bool fast) const override { Loop(src, dst, groups, fast); }
    void Run(const bfp16_struct* src, bfp16_struct* dst, long groups, bool fast) const override {
        Loop(src, dst, groups, fast);
    }
    // Members without a fast form of their own.
    Float4 ComputeFast(const Float4& v) const { return self().Compute(v); }

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
    template <typename T>
    void Loop(const T* src, T* dst, long groups, bool fast) const {
        if (fast) {
            for (long g = 0; g < groups; ++g) {
                Float4::save(dst + 4 * g, self().ComputeFast(Float4::load(src + 4 * g)));
            }
        } else {
            for (long g = 0; g < groups; ++g) {
                Float4::save(dst + 4 * g, self().Compute(Float4::load(src + 4 * g)));
            }
        }
    }
};

// f on each lane.
template <typename F>
inline Float4 UnaryPerLane(const Float4& x, F f) {
    return Float4(f(x[0]), f(x[1]), f(x[2]), f(x[3]));
}

#define KRN_ARM_UNARY_OPERATOR(name, expression)                                  \
    class name : public arm_unary_operator_impl<name> {                          \
    public:                                                                       \
        Float4 Compute(const Float4& x) const { return expression; }              \
    }

// x clamped to [0, 6]; NaN stays.
KRN_ARM_UNARY_OPERATOR(arm_relu6_operator, Float4::clamp_above(Float4::clamp_below(x, Float4(0.0f)), Float4(6.0f)));
KRN_ARM_UNARY_OPERATOR(arm_floor_operator, Float4::floor(x));
KRN_ARM_UNARY_OPERATOR(arm_ceil_operator, Float4::ceil(x));
// SoftplusOf on each lane: finite for every finite x.
KRN_ARM_UNARY_OPERATOR(arm_softplus_operator, UnaryPerLane(x, SoftplusOf));
KRN_ARM_UNARY_OPERATOR(arm_exp_operator, Float4::exp(x));
// A zero keeps its sign rather than becoming an infinity (a blend, no branch).
KRN_ARM_UNARY_OPERATOR(arm_reciprocal_operator, Float4::select(Float4::eq(x, Float4(0.0f)), x, Float4(1.0f) / x));
// Sign bit flipped or cleared: exact for zeros and NaN.
KRN_ARM_UNARY_OPERATOR(arm_neg_operator, Float4::neg(x));
KRN_ARM_UNARY_OPERATOR(arm_abs_operator, Float4::abs(x));
KRN_ARM_UNARY_OPERATOR(arm_tanh_operator, Float4::tanh(x));
KRN_ARM_UNARY_OPERATOR(arm_tan_operator, UnaryPerLane(x, ::tanf));
KRN_ARM_UNARY_OPERATOR(arm_atan_operator, UnaryPerLane(x, ::atanf));
KRN_ARM_UNARY_OPERATOR(arm_sin_operator, UnaryPerLane(x, ::sinf));
KRN_ARM_UNARY_OPERATOR(arm_asin_operator, UnaryPerLane(x, ::asinf));
KRN_ARM_UNARY_OPERATOR(arm_cos_operator, UnaryPerLane(x, ::cosf));
KRN_ARM_UNARY_OPERATOR(arm_acos_operator, UnaryPerLane(x, ::acosf));
KRN_ARM_UNARY_OPERATOR(arm_log_operator, Float4::log(x));
KRN_ARM_UNARY_OPERATOR(arm_sqrt_operator, Float4::sqrt(x));
// A correctly rounded root, then a division (no estimate).
KRN_ARM_UNARY_OPERATOR(arm_rsqrt_operator, Float4(1.0f) / Float4::sqrt(x));

#undef KRN_ARM_UNARY_OPERATOR

// 1 / (1 + expf(-x)); the fast form computes the same.
class arm_sigmoid_operator : public arm_unary_operator_impl<arm_sigmoid_operator> {
public:
    Float4 Compute(const Float4& x) const { return Float4::sigmoid(x); }
    Float4 ComputeFast(const Float4& x) const { return Float4::sigmoid(x); }
};

// LogSigmoidOf on each lane, finite for every finite x; the fast form
// computes the same.
class arm_logsigmoid_operator : public arm_unary_operator_impl<arm_logsigmoid_operator> {
public:
    Float4 Compute(const Float4& x) const { return UnaryPerLane(x, LogSigmoidOf); }
    Float4 ComputeFast(const Float4& x) const { return UnaryPerLane(x, LogSigmoidOf); }
};

// x < 0 ? alpha * (expf(x) - 1) : x, alpha from an EluLayerParam.
class arm_elu_operator : public arm_unary_operator_impl<arm_elu_operator> {
public:
    // 0x4000 "Error:  layer param is nil" (logged) without an EluLayerParam.
    Status Init(LayerParam* param) override;
    Float4 Compute(const Float4& x) const {
        const Float4 negative = Float4(alpha) * (Float4::exp(x) - Float4(1.0f));
        return Float4::select(Float4::lt(x, Float4(0.0f)), negative, x);
    }

    float alpha = 0.0f;
};

// gamma * (x <= 0 ? expf(x) * alpha - alpha : x), from a SeluLayerParam: the
// CPU device's order, which gives +0 where alpha is 0 (alpha * (expf(x) - 1)
// gives -0 there, and a reciprocal root after it the other infinity).
class arm_selu_operator : public arm_unary_operator_impl<arm_selu_operator> {
public:
    // 0x1000 "Error: param is nil" (not logged) without a SeluLayerParam.
    Status Init(LayerParam* param) override;
    Float4 Compute(const Float4& x) const {
        const Float4 negative = Float4::exp(x) * Float4(alpha) - Float4(alpha);
        return Float4(gamma) * Float4::select(Float4::le(x, Float4(0.0f)), negative, x);
    }

    float alpha = 0.0f;
    float gamma = 0.0f;
};

// t = x <= lower ? 0 : alpha * x + beta; x >= upper ? 1 : t, with lower =
// -beta / alpha and upper = (1 - beta) / alpha from a HardSigmoidLayerParam.
// An alpha not above 0 clamps alpha * x + beta to [0, 1] instead, where the
// bounds would swap.
class arm_hard_sigmoid_operator : public arm_unary_operator_impl<arm_hard_sigmoid_operator> {
public:
    // 0x4000 "Error:  layer param is nil" (logged) without a HardSigmoidLayerParam.
    Status Init(LayerParam* param) override;
    Float4 Compute(const Float4& x) const {
        const Float4 linear = Float4(alpha) * x + Float4(beta);
        if (!(alpha > 0.0f)) {
            // The bounds swap or vanish: clamp the line itself.
            return Float4::clamp_above(Float4::clamp_below(linear, Float4(0.0f)), Float4(1.0f));
        }
        const Float4 t = Float4::select(Float4::le(x, Float4(lower)), Float4(0.0f), linear);
        return Float4::select(Float4::ge(x, Float4(upper)), Float4(1.0f), t);
    }

    float alpha = 1.0f;
    float beta = 1.0f;
    float lower = 1.0f;
    float upper = 1.0f;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_UNARY_OPERATOR_H_
