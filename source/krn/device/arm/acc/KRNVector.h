#ifndef KRN_DEVICE_ARM_ACC_KRNVECTOR_H_
#define KRN_DEVICE_ARM_ACC_KRNVECTOR_H_

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "krn/core/macro.h"
#include "krn/utils/bfp16.h"

// The four-lane float value every packed kernel of the ARM-style device works
// on. It is written on the GCC/Clang vector extension only, so the compiler
// emits SSE on x86-64, NEON on ARM and scalar code elsewhere from the same
// source. Lane-wise arithmetic never reassociates: a kernel that adds terms in
// a fixed order per lane gives the same bits as the scalar loop (the kernels
// build with -ffp-contract=off).

namespace krni {

typedef float Float4Raw __attribute__((vector_size(16)));
typedef int32_t Int4Raw __attribute__((vector_size(16)));
typedef uint32_t UInt4Raw __attribute__((vector_size(16)));

struct Float4 {
    Float4Raw value;

    // All lanes zero.
    Float4() : value{0.0f, 0.0f, 0.0f, 0.0f} {}
    // All lanes v.
    Float4(float v) : value{v, v, v, v} {}  // NOLINT: broadcast like a scalar
    Float4(Float4Raw v) : value(v) {}       // NOLINT
    Float4(float a, float b, float c, float d) : value{a, b, c, d} {}

    // Unaligned load and store of four consecutive values.
    static Float4 load(const float* p) {
        Float4 r;
        std::memcpy(&r.value, p, sizeof(r.value));
        return r;
    }
    static void save(float* p, const Float4& v) { std::memcpy(p, &v.value, sizeof(v.value)); }
    // Bfloat16: widening puts the 16 bits on top of zeros, narrowing keeps the
    // upper 16 bits (truncation).
    static Float4 load(const bfp16_struct* p) {
        uint16_t h[4];
        std::memcpy(h, p, sizeof(h));
        UInt4Raw bits = {h[0], h[1], h[2], h[3]};
        bits <<= 16;
        Float4 r;
        std::memcpy(&r.value, &bits, sizeof(bits));
        return r;
    }
    static void save(bfp16_struct* p, const Float4& v) {
        UInt4Raw bits;
        std::memcpy(&bits, &v.value, sizeof(bits));
        bits >>= 16;
        const uint16_t h[4] = {uint16_t(bits[0]), uint16_t(bits[1]), uint16_t(bits[2]), uint16_t(bits[3])};
        std::memcpy(p, h, sizeof(h));
    }

    float operator[](int lane) const { return value[lane]; }
    void set_lane(float v, int lane) { value[lane] = v; }

    Float4 operator+(const Float4& b) const { return value + b.value; }
    Float4 operator-(const Float4& b) const { return value - b.value; }
    Float4 operator*(const Float4& b) const { return value * b.value; }
    Float4 operator/(const Float4& b) const { return value / b.value; }
    Float4 operator-() const { return neg(*this); }
    Float4& operator+=(const Float4& b) {
        value += b.value;
        return *this;
    }
    Float4& operator-=(const Float4& b) {
        value -= b.value;
        return *this;
    }
    Float4& operator*=(const Float4& b) {
        value *= b.value;
        return *this;
    }

    // acc + a * b as a separate multiply and add (never fused).
    static Float4 mla(const Float4& acc, const Float4& a, const Float4& b) { return acc.value + a.value * b.value; }

    // Lane masks: all ones where the comparison holds (false for NaN lanes).
    static Int4Raw gt(const Float4& a, const Float4& b) { return a.value > b.value; }
    static Int4Raw lt(const Float4& a, const Float4& b) { return a.value < b.value; }
    static Int4Raw ge(const Float4& a, const Float4& b) { return a.value >= b.value; }
    static Int4Raw le(const Float4& a, const Float4& b) { return a.value <= b.value; }
    static Int4Raw eq(const Float4& a, const Float4& b) { return a.value == b.value; }
    // Lane-wise mask ? a : b.
    static Float4 select(const Int4Raw& mask, const Float4& a, const Float4& b) {
        Int4Raw ia, ib;
        std::memcpy(&ia, &a.value, sizeof(ia));
        std::memcpy(&ib, &b.value, sizeof(ib));
        const Int4Raw r = (mask & ia) | (~mask & ib);
        Float4 out;
        std::memcpy(&out.value, &r, sizeof(r));
        return out;
    }
    // a > b ? a : b and a < b ? a : b, lane by lane: a NaN in b wins, a NaN in
    // a loses (max(NaN, 1) = 1, max(1, NaN) = NaN).
    static Float4 max(const Float4& a, const Float4& b) { return select(gt(a, b), a, b); }
    static Float4 min(const Float4& a, const Float4& b) { return select(lt(a, b), a, b); }
    // The engine's NaN rule (krn/utils/nan_rule.h) for activations, max
    // pooling and reductions, whatever the operand order: lanes of v below lo
    // become lo (above hi become hi), NaN lanes stay NaN; the maximum and the
    // minimum are NaN where either lane is.
    static Float4 clamp_below(const Float4& v, const Float4& lo) { return select(lt(v, lo), lo, v); }
    static Float4 clamp_above(const Float4& v, const Float4& hi) { return select(gt(v, hi), hi, v); }
    static Float4 max_keep_nan(const Float4& a, const Float4& b) {
        return select(gt(a, b) | (a.value != a.value), a, b);
    }
    static Float4 min_keep_nan(const Float4& a, const Float4& b) {
        return select(lt(a, b) | (a.value != a.value), a, b);
    }
    // ZeroFactorProduct lane by lane: x * factor, a zero factor giving a zero
    // of x's sign even for an infinite x (NaN stays).
    static Float4 zero_factor_product(const Float4& x, const Float4& factor) {
        const Float4 finite = clamp_above(clamp_below(x, Float4(-FLT_MAX)), Float4(FLT_MAX));
        return select(eq(factor, Float4(0.0f)), finite * factor, x * factor);
    }

    // Sign-bit operations, exact for every value including NaN and zero.
    static Float4 abs(const Float4& a) { return with_bits(a, 0x7FFFFFFF, 0); }
    static Float4 neg(const Float4& a) { return with_bits(a, -1, INT32_MIN); }

    // Transcendentals lane by lane through the C library.
    static Float4 exp(const Float4& a) { return per_lane(a, ::expf); }
    static Float4 log(const Float4& a) { return per_lane(a, ::logf); }
    static Float4 sqrt(const Float4& a) { return per_lane(a, ::sqrtf); }
    static Float4 tanh(const Float4& a) { return per_lane(a, ::tanhf); }
    static Float4 floor(const Float4& a) { return per_lane(a, ::floorf); }
    static Float4 ceil(const Float4& a) { return per_lane(a, ::ceilf); }
    static Float4 pow(const Float4& a, const Float4& b) {
        return Float4(::powf(a[0], b[0]), ::powf(a[1], b[1]), ::powf(a[2], b[2]), ::powf(a[3], b[3]));
    }
    // powf on each lane, warning once: when *warned is clear and one of the
    // first `lanes` lanes has a base of zero or below (not NaN), writes one
    // line and sets it. The lanes are still computed (NaN or infinity).
    static Float4 pow(const Float4& a, const Float4& b, int lanes, bool* warned) {
        if (!*warned) {
            for (int lane = 0; lane < lanes && lane < 4; ++lane) {
                if (a[lane] <= 0.0f) {
                    LOGE("%s\n", "neon pow does not support zero or negative input value");
                    *warned = true;
                    break;
                }
            }
        }
        return pow(a, b);
    }
    // 1 / (1 + exp(-x)).
    static Float4 sigmoid(const Float4& a) { return Float4(1.0f) / (Float4(1.0f) + exp(neg(a))); }

private:
    static Float4 with_bits(const Float4& a, int32_t and_mask, int32_t xor_mask) {
        Int4Raw bits;
        std::memcpy(&bits, &a.value, sizeof(bits));
        bits = (bits & and_mask) ^ xor_mask;
        Float4 out;
        std::memcpy(&out.value, &bits, sizeof(bits));
        return out;
    }
    template <typename F>
    static Float4 per_lane(const Float4& a, F f) {
        return Float4(f(a[0]), f(a[1]), f(a[2]), f(a[3]));
    }
};

static_assert(sizeof(Float4) == 16, "Float4 must be one 16-byte register");

// Transposes the 4x4 matrix whose rows are *v0..*v3, in place.
template <typename T>
void transpose_4x4(T* v0, T* v1, T* v2, T* v3) {
    const T r0 = *v0, r1 = *v1, r2 = *v2, r3 = *v3;
    *v0 = T(r0[0], r1[0], r2[0], r3[0]);
    *v1 = T(r0[1], r1[1], r2[1], r3[1]);
    *v2 = T(r0[2], r1[2], r2[2], r3[2]);
    *v3 = T(r0[3], r1[3], r2[3], r3[3]);
}

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_KRNVECTOR_H_
