#ifndef KRN_DEVICE_ARM_ACC_COMPUTE_BINARY_FUNCTION_H_
#define KRN_DEVICE_ARM_ACC_COMPUTE_BINARY_FUNCTION_H_

#include <cstdint>
#include <vector>

#include "krn/core/common.h"
#include "krn/device/arm/acc/KRNVector.h"
#include "krn/utils/bfp16.h"
#include "krn/utils/nan_rule.h"

// Two-operand element-wise kernels on NC4HW4 data (float or bfloat16). Dims
// read N = dims[0], C = dims[1], plane = the product from axis 2, a missing
// entry counting as 1, so a one-dimensional blob of E values is E groups with
// the value in lane 0. Bfloat16 values are widened, computed in float and
// truncated on every store.

namespace krni {

// The operation of a binary acceleration; the value is what the kernels and
// the dispatch use.
enum ArmBinaryOpType : int32_t {
    BINARY_OP_ADD = 0,
    BINARY_OP_SUB = 1,
    BINARY_OP_MUL = 2,
    BINARY_OP_DIV = 3,        // plain division, no guard against zero
    BINARY_OP_MAX = 4,        // the larger; NaN where either is NaN
    BINARY_OP_MIN = 5,        // the smaller; NaN where either is NaN
    BINARY_OP_HARDSWISH = 6,  // a * max(min(alpha * b + beta, 1), 0); a zero gate gives 0
};

// The larger and the smaller on one float or lane by lane, NaN where either
// operand is NaN: the engine's NaN rule (krn/utils/nan_rule.h), as the other
// devices compute them whatever the operand order.
inline float BinaryLaneMax(float a, float b) {
    return KeepNanMax(a, b);
}
inline float BinaryLaneMin(float a, float b) {
    return KeepNanMin(a, b);
}
inline Float4 BinaryLaneMax(const Float4& a, const Float4& b) {
    return Float4::max_keep_nan(a, b);
}
inline Float4 BinaryLaneMin(const Float4& a, const Float4& b) {
    return Float4::min_keep_nan(a, b);
}

// The hard swish gate clamped to [0, 1] as the CPU device clamps it, above
// first, so a NaN gate gives 1.
inline float HardSwishGate(float g) {
    const float upper = g < 1.0f ? g : 1.0f;
    return upper > 0.0f ? upper : 0.0f;
}
inline Float4 HardSwishGate(const Float4& g) {
    return Float4::max(Float4::min(g, Float4(1.0f)), Float4(0.0f));
}
inline Float4 ZeroFactorProduct(const Float4& x, const Float4& factor) {
    return Float4::zero_factor_product(x, factor);
}

// The operation on one float (V = float) or on four lanes (V = Float4).
template <ArmBinaryOpType op>
struct BinaryOp {
    template <typename V>
    static V Apply(const V& a, const V& b, float alpha, float beta) {
        switch (op) {
            case BINARY_OP_ADD:
                return a + b;
            case BINARY_OP_SUB:
                return a - b;
            case BINARY_OP_MUL:
                return a * b;
            case BINARY_OP_DIV:
                return a / b;
            case BINARY_OP_MAX:
                return BinaryLaneMax(a, b);
            case BINARY_OP_MIN:
                return BinaryLaneMin(a, b);
            default:
                // A closed gate gives 0 even for an infinite a.
                return ZeroFactorProduct(a, HardSwishGate(V(alpha) * b + V(beta)));
        }
    }
};

// binary_op for float, bfp16_struct (through float, truncated) and Float4.
template <ArmBinaryOpType op, typename T>
struct BinaryOpOf {
    static T Run(const T& a, const T& b, float alpha, float beta) {
        return T(BinaryOp<op>::Apply(static_cast<float>(a), static_cast<float>(b), alpha, beta));
    }
};
template <ArmBinaryOpType op>
struct BinaryOpOf<op, Float4> {
    static Float4 Run(const Float4& a, const Float4& b, float alpha, float beta) {
        return BinaryOp<op>::Apply(a, b, alpha, beta);
    }
};
template <ArmBinaryOpType op, typename T>
inline T binary_op(const T& a, const T& b, float alpha, float beta) {
    return BinaryOpOf<op, T>::Run(a, b, alpha, beta);
}

// The direct path: two operands of one rank, one of them holding the larger
// dims M in every axis (the full operand), the other equal to it or one of
// the broadcast kinds single, per channel, from axis 1, 2 or 3 (the shape
// classes of BroadCastInit). Walks the N * ceil(C/4) * plane groups of M;
// the operands keep their order. out may alias either operand.
template <typename T, ArmBinaryOpType op>
void BinaryFunc(T* out, const T* in0, const T* in1, const DimsVector& d0, const DimsVector& d1, float alpha,
                float beta);

// The general path over any number of operands against an output of at most
// six dims, each operand aligned at the last dim with every extent the
// output's or 1, and each packed by its shape as given (a (1, W) operand
// keeps W as channels): operand 0 is copied into an NCHW accumulator, every
// further operand combined into it in order (bfloat16 truncated after each
// step), the result packed into out with zero pad lanes. workspace holds
// 2 * count(out_dims) elements of T.
template <typename T, ArmBinaryOpType op>
void BinaryGeneralBroadcast(T* out, const std::vector<void*>& operands, const DimsVector& out_dims,
                            const std::vector<DimsVector>& shapes, T* workspace, float alpha, float beta);

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_COMPUTE_BINARY_FUNCTION_H_
