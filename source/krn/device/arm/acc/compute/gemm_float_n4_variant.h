#ifndef KRN_DEVICE_ARM_ACC_COMPUTE_GEMM_FLOAT_N4_VARIANT_H_
#define KRN_DEVICE_ARM_ACC_COMPUTE_GEMM_FLOAT_N4_VARIANT_H_

namespace krni {

// The implementations behind GEMM_FLOAT_N4. The portable one runs anywhere;
// the wider ones only where the processor has their instructions.
enum class GemmN4Variant { kPortable, kAvx2Fma, kAvx512 };

// The variant GEMM_FLOAT_N4 runs now: the forced one, else the widest the
// processor supports (chosen once).
GemmN4Variant ActiveGemmN4Variant();

// Makes GEMM_FLOAT_N4 run variant (for tests that cover each path); false,
// and nothing changed, when this processor or build lacks it. Not for use
// while another thread runs a network.
bool ForceGemmN4Variant(GemmN4Variant variant);

// Back to the automatic choice.
void ResetGemmN4Variant();

// The AVX2+FMA variant, with GEMM_FLOAT_N4's contract; present only in x86-64
// builds, and only to be called where the processor has both extensions.
// Each output is bias plus the same products in the same order as the
// portable path, each added with one fused multiply-add.
void GemmFloatN4Avx2Fma(float* dst, const float* src, const float* weight, long ic4, long dst_step, long oc4,
                        long width, const float* bias, long relu);

// The AVX-512 variant, likewise: four output blocks by four positions per
// register; the same fused products in the same order as the AVX2 variant,
// so the two give equal results.
void GemmFloatN4Avx512(float* dst, const float* src, const float* weight, long ic4, long dst_step, long oc4,
                       long width, const float* bias, long relu);

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_COMPUTE_GEMM_FLOAT_N4_VARIANT_H_
