/*
 * Runs the inner loops of convolution, depthwise, deconvolution and tile-product layers, plus
 * bias, activation, scaling and type-conversion passes, on groups of four channel lanes held in
 * one Float4. The row kernels share a pattern: a grouped loop serves several positions per weight
 * load and a remainder loop finishes the row, adding terms in the same order. On x86-64 several
 * float entry points first ask ActiveFloatKernelVariant and may hand over to AVX2 or AVX-512
 * kernels, while bfloat16 data stays in the templates here. That choice is process-wide state,
 * changed by ForceFloatKernelVariant and ResetFloatKernelVariant. Convolutions overwrite dst, but
 * deconvolutions add to it, so the caller must set its starting values first.
 */
#include "krn/device/arm/acc/compute/compute.h"

#include <atomic>
#include <cmath>
#include <type_traits>
#include <vector>

#include "krn/device/arm/acc/KRNVector.h"
#include "krn/device/arm/acc/compute/float_kernel_variant.h"

namespace krni {

namespace {

// Applies op to every Float4 of oc4 blocks of area positions, with the
// block's bias (zero without one).
template <typename T, typename Op>
void PostPass(T* dst, const float* bias, long area, long oc4, Op op) {
    for (long z = 0; z < oc4; ++z) {
        const Float4 b = bias ? Float4::load(bias + z * 4) : Float4(0.0f);
        // Blocks lie back to back, area * 4 values apart. With area 10, block 2 starts at dst + 80
        // and takes its bias from bias + 8.
        T* d = dst + z * area * 4;
        for (long p = 0; p < area; ++p) {
            // For bfp16 the load widens and the save truncates, so a post pass over an already
            // stored kernel result truncates that result a second time.
            Float4::save(d + p * 4, op(Float4::load(d + p * 4) + b));
        }
    }
}

inline Float4 Relu(const Float4& v) {
    return Float4::clamp_below(v, Float4(0.0f));
}
// Applies the lower bound first and then the upper: -3 becomes 0, 7.5 becomes 6, and 2 passes
// through unchanged.
inline Float4 Relu6(const Float4& v) {
    return Float4::clamp_above(Relu(v), Float4(6.0f));
}

}  // namespace

template <typename T>
void PostAddBias(T* dst, const float* bias, long area, long oc4) {
    // The identity op leaves just the bias addition of PostPass, so all the bias variants share
    // one walk over the blocks.
    PostPass(dst, bias, area, oc4, [](const Float4& v) { return v; });
}

template <typename T>
void PostAddBiasRelu(T* dst, const float* bias, long area, long oc4) {
    PostPass(dst, bias, area, oc4, Relu);
}

template <typename T>
void PostAddBiasRelu6(T* dst, const float* bias, long area, long oc4) {
    PostPass(dst, bias, area, oc4, Relu6);
}

template <typename T, typename Tacc, bool fast>
void PostAddBiasSwish(T* dst, const float* bias, long area, long oc4) {
    // The reciprocal is formed first and then multiplied by y; folding this into one division y /
    // (1 + exp(-y)) could change the last bit of results. For y = 2, exp(-2) is about 0.135, the
    // reciprocal about 0.881 and the output about 1.762.
    PostPass(dst, bias, area, oc4,
             [](const Float4& y) { return y * (Float4(1.0f) / (Float4(1.0f) + Float4::exp(Float4::neg(y)))); });
}

template <typename T>
void PostClap(T* dst, long count, float v) {
    const Float4 bound(v);
    // One flat loop is enough because the bound is the same for every channel; contiguous blocks
    // can be clamped in one call with count = area * oc4.
    for (long i = 0; i < count; ++i) Float4::save(dst + i * 4, Float4::clamp_above(Float4::load(dst + i * 4), bound));
}

namespace {

// G neighbouring positions of ConvCommonO4 share every weight load; each
// accumulator still adds its terms in the stated order.
template <int G, typename T>
inline void ConvCommonO4Positions(T* dst, const T* src, const float* weight, long src_w_step, long ic4,
                                  long src_depth_step, long fw, long fh, long dilate_x_step, long dilate_y_step) {
    // The accumulators are not set explicitly: the sums rely on a default-constructed Float4 being
    // zero. With ic4 = 0 the loops do not run and these initial values are what gets stored.
    Float4 acc[G];
    for (long b = 0; b < ic4; ++b) {
        for (long fy = 0; fy < fh; ++fy) {
            for (long fx = 0; fx < fw; ++fx) {
                const T* s = src + b * src_depth_step + fy * dilate_y_step + fx * dilate_x_step;
                // Each kernel tap owns 16 weights, four output lanes for each of four input lanes,
                // with input blocks outermost. For fw = fh = 3, b = 1, fy = 2, fx = 1 the offset
                // is ((1*3 + 2)*3 + 1)*16 = 256.
                const float* w = weight + ((b * fh + fy) * fw + fx) * 16;
                for (int m = 0; m < 4; ++m) {
                    const Float4 wv = Float4::load(w + m * 4);
                    // One input lane is spread over all four lanes and multiplied by the four
                    // weights that lead from it to the output channels. This is how channels mix,
                    // unlike the depthwise kernels, which multiply lane by lane.
                    for (int t = 0; t < G; ++t) acc[t] = Float4::mla(acc[t], Float4(float(s[t * src_w_step + m])), wv);
                }
            }
        }
    }
    for (int t = 0; t < G; ++t) Float4::save(dst + t * 4, acc[t]);
}

}  // namespace

template <typename T, typename Tacc>
void ConvCommonO4(T* dst, const T* src, const float* weight, long width, long src_w_step, long ic4, long src_depth_step,
                  long fw, long fh, long dilate_x_step, long dilate_y_step) {
#if defined(__x86_64__)
    if constexpr (std::is_same<T, float>::value) {
        // Both non-portable variants come here, so with AVX-512 selected a single block still goes
        // through the AVX2/FMA kernel. The wider kernel is used from ConvCommonBlocks, which has
        // several blocks to work on.
        if (ActiveFloatKernelVariant() != FloatKernelVariant::kPortable)
            return ConvCommonO4Avx2Fma(dst, src, weight, width, src_w_step, ic4, src_depth_step, fw, fh, dilate_x_step,
                                       dilate_y_step);
    }
#endif
    long x = 0;
    // A width of 7 gives one group at x = 0 and then single positions 4, 5 and 6. Testing x + 4 <=
    // width keeps the group from touching source or output past the row.
    for (; x + 4 <= width; x += 4) {
        ConvCommonO4Positions<4>(dst + x * 4, src + x * src_w_step, weight, src_w_step, ic4, src_depth_step, fw, fh,
                                 dilate_x_step, dilate_y_step);
    }
    for (; x < width; ++x) {
        ConvCommonO4Positions<1>(dst + x * 4, src + x * src_w_step, weight, src_w_step, ic4, src_depth_step, fw, fh,
                                 dilate_x_step, dilate_y_step);
    }
}

template <typename T>
void ConvCommonBlocks(T* dst, long dst_block_step, const T* src, const float* weight, long weight_block_step,
                      long blocks, long width, long src_w_step, long ic4, long src_depth_step, long fw, long fh,
                      long dilate_x_step, long dilate_y_step) {
    long o = 0;
#if defined(__x86_64__)
    if constexpr (std::is_same<T, float>::value) {
        // The AVX-512 kernel returns how many leading blocks it has finished, and the loop below
        // continues from that index. For other variants and for bfp16, o stays 0 and the loop does
        // all the blocks.
        if (ActiveFloatKernelVariant() == FloatKernelVariant::kAvx512)
            o = ConvCommonBlocksAvx512(dst, dst_block_step, src, weight, weight_block_step, blocks, width, src_w_step,
                                       ic4, src_depth_step, fw, fh, dilate_x_step, dilate_y_step);
    }
#endif
    for (; o < blocks; ++o) {
        ConvCommonO4<T, float>(dst + o * dst_block_step, src, weight + o * weight_block_step, width, src_w_step, ic4,
                               src_depth_step, fw, fh, dilate_x_step, dilate_y_step);
    }
}

// Sums in float across the whole kernel and writes dst once at the end. Lane l of the output
// depends on lane l of the source and weights alone. weight_y_step is separate from fw so that a
// caller can apply a sub-rectangle of a larger kernel, as needed at image borders.
template <typename T>
void DepthwiseUnit(T* dst, const T* src, const float* weight, long fw, long fh, long weight_y_step, long dilate_x_step,
                   long dilate_y_step) {
    Float4 acc;
    for (long fy = 0; fy < fh; ++fy) {
        for (long fx = 0; fx < fw; ++fx) {
            acc = Float4::mla(acc, Float4::load(src + fy * dilate_y_step + fx * dilate_x_step),
                              Float4::load(weight + fy * weight_y_step + fx * 4));
        }
    }
    Float4::save(dst, acc);
}

namespace {

// Depthwise rows: four positions share each weight load, the rest go one by
// one. K > 0 fixes a square kernel at compile time.
template <long K, typename T>
void DepthwiseRows(T* dst, const T* src, const float* weight, long width, long src_w_step, long fw, long fh,
                   long dilate_x_step, long dilate_y_step, long height, long src_h_step, long dst_h_step) {
    // Overwriting the runtime sizes with the template constant lets the compiler unroll the kernel
    // loops. With K = 0 the fw and fh arguments are kept as passed.
    if (K > 0) fw = fh = K;
    for (long y = 0; y < height; ++y) {
        const T* srow = src + y * src_h_step;
        T* drow = dst + y * dst_h_step;
        long x = 0;
        for (; x + 4 <= width; x += 4) {
            Float4 a0, a1, a2, a3;
            const T* s = srow + x * src_w_step;
            for (long fy = 0; fy < fh; ++fy) {
                for (long fx = 0; fx < fw; ++fx) {
                    const Float4 w = Float4::load(weight + (fy * fw + fx) * 4);
                    // sp is the tap's input for the first of the four positions; the other three
                    // read the same tap 1, 2 and 3 source steps further on. The stride therefore
                    // affects just these offsets, not the weights.
                    const T* sp = s + fy * dilate_y_step + fx * dilate_x_step;
                    a0 = Float4::mla(a0, Float4::load(sp), w);
                    a1 = Float4::mla(a1, Float4::load(sp + src_w_step), w);
                    a2 = Float4::mla(a2, Float4::load(sp + 2 * src_w_step), w);
                    a3 = Float4::mla(a3, Float4::load(sp + 3 * src_w_step), w);
                }
            }
            Float4::save(drow + x * 4, a0);
            Float4::save(drow + x * 4 + 4, a1);
            Float4::save(drow + x * 4 + 8, a2);
            Float4::save(drow + x * 4 + 12, a3);
        }
        for (; x < width; ++x) {
            // The row step fw * 4 describes dense weights, so DepthwiseUnit reads the same
            // offsets, (fy * fw + fx) * 4, as the grouped loop above.
            DepthwiseUnit(drow + x * 4, srow + x * src_w_step, weight, fw, fh, fw * 4, dilate_x_step, dilate_y_step);
        }
    }
}

}  // namespace

template <typename T>
void DepthwiseConv(T* dst, const T* src, const float* weight, long width, long src_w_step, long fw, long fh,
                   long dilate_x_step, long dilate_y_step, long height, long src_h_step, long dst_h_step) {
    DepthwiseRows<0>(dst, src, weight, width, src_w_step, fw, fh, dilate_x_step, dilate_y_step, height, src_h_step,
                     dst_h_step);
}

template <typename T>
void DepthwiseConv3x3(T* dst, const T* src, const float* weight, long width, long src_w_step, long fw, long fh,
                      long dilate_x_step, long dilate_y_step, long height, long src_h_step, long dst_h_step) {
#if defined(__x86_64__)
    if constexpr (std::is_same<T, float>::value) {
        // The AVX-512 kernel is not given src_w_step or dilate_x_step, so it may run just for the
        // layout it assumes: positions two apart (8 elements) and horizontally adjacent taps (4
        // elements). Loosening this test would make it read the wrong inputs.
        if (src_w_step == 8 && dilate_x_step == 4 && ActiveFloatKernelVariant() == FloatKernelVariant::kAvx512)
            return DepthwiseConv3x3S2Avx512(dst, src, weight, width, dilate_y_step, height, src_h_step, dst_h_step);
    }
#endif
    // The literal 3s replace fw and fh, which have no effect on the result in this function.
    DepthwiseRows<3>(dst, src, weight, width, src_w_step, 3, 3, dilate_x_step, dilate_y_step, height, src_h_step,
                     dst_h_step);
}

template <typename T>
void DepthwiseUnitDeconv(const T* src, T* dst, const float* weight, long fw, long fh, long weight_y_step,
                         long dilate_x_step, long dilate_y_step) {
    const Float4 s = Float4::load(src);
    for (long fy = 0; fy < fh; ++fy) {
        for (long fx = 0; fx < fw; ++fx) {
            T* d = dst + fy * dilate_y_step + fx * dilate_x_step;
            // Each tap is loaded, increased and stored, because neighbouring source positions can
            // write to the same output. With bfp16 this truncates after every added term rather
            // than once per output, so the order of positions can affect the result.
            Float4::save(d, Float4::load(d) + Float4::load(weight + fy * weight_y_step + fx * 4) * s);
        }
    }
}

template <typename T>
void DepthwiseDeconv(const T* src, T* dst, const float* weight, long width, long dst_w_step, long fw, long fh,
                     long dilate_x_step, long dilate_y_step) {
    // With dst_w_step = 4, dilate_x_step = 4 and fw = 3, source position 0 adds to outputs 0 to 2
    // and position 1 to outputs 1 to 3, so outputs 1 and 2 collect both. Splitting this loop
    // between threads would make them race on those outputs.
    for (long x = 0; x < width; ++x) {
        DepthwiseUnitDeconv(src + x * 4, dst + x * dst_w_step, weight, fw, fh, fw * 4, dilate_x_step, dilate_y_step);
    }
}

template <typename Tsrc, typename Tdst>
void FloatConvert(const Tsrc* src, Tdst* dst, long count4) {
    // In-place widening works because group i is read before it is written, and its 16 output
    // bytes reach no lower-numbered group still to be read. Narrowing in place would fail: of 4
    // groups, group 3 would write bytes 24 to 31, which belong to source group 1, not yet read.
    for (long i = count4 - 1; i >= 0; --i) Float4::save(dst + i * 4, Float4::load(src + i * 4));
}

void Half2Float(float* dst, const half_float::half* src, size_t count) {
    // This walks forward, unlike FloatConvert, so dst must not overlay src: writing the 4 bytes of
    // dst[0] would destroy src[1] before it is read.
    for (size_t i = 0; i < count; ++i) dst[i] = float(src[i]);
}

void Float2Half(half_float::half* dst, const float* src, size_t count) {
    for (size_t i = 0; i < count; ++i) dst[i] = half_float::half(src[i]);
}

template <typename T>
void ScaleBias(T* data, int channel, int hw, const float* scale, const float* bias, T* dst) {
    // Rounds up to whole blocks: 6 channels give c4 = 2, so 8 lanes are processed and lanes 6 and
    // 7 use the zero padding.
    const long c4 = (long(channel) + 3) / 4;
    // The loads below take four values at a time, while scale and bias are read here for exactly
    // channel values. The padded copies keep the last block from reading past the caller's arrays;
    // both pointers must be valid when channel is above 0.
    std::vector<float> s(static_cast<size_t>(c4 * 4), 0.0f), b(static_cast<size_t>(c4 * 4), 0.0f);
    std::copy(scale, scale + channel, s.begin());
    std::copy(bias, bias + channel, b.begin());
    T* out = dst ? dst : data;
    for (long z = 0; z < c4; ++z) {
        const Float4 vs = Float4::load(s.data() + z * 4), vb = Float4::load(b.data() + z * 4);
        for (long p = 0; p < hw; ++p) {
            const long i = (z * hw + p) * 4;
            Float4::save(out + i, Float4::load(data + i) * vs + vb);
        }
    }
}

// The template bodies are visible in this source file alone, so other translation units can link
// just the instances listed here. A new kernel template, or a new activation type, needs its own
// entry or its callers fail at link time.
#define KRN_ARM_FLOAT_KERNELS(T)                                                                                      \
    template void PostAddBias<T>(T*, const float*, long, long);                                                       \
    template void PostAddBiasRelu<T>(T*, const float*, long, long);                                                   \
    template void PostAddBiasRelu6<T>(T*, const float*, long, long);                                                  \
    template void PostAddBiasSwish<T, float, false>(T*, const float*, long, long);                                    \
    template void PostAddBiasSwish<T, float, true>(T*, const float*, long, long);                                     \
    template void PostClap<T>(T*, long, float);                                                                       \
    template void ConvCommonO4<T, float>(T*, const T*, const float*, long, long, long, long, long, long, long, long); \
    template void ConvCommonBlocks<T>(T*, long, const T*, const float*, long, long, long, long, long, long, long, long, \
                                      long, long);                                                                     \
    template void DepthwiseUnit<T>(T*, const T*, const float*, long, long, long, long, long);                         \
    template void DepthwiseConv<T>(T*, const T*, const float*, long, long, long, long, long, long, long, long, long); \
    template void DepthwiseConv3x3<T>(T*, const T*, const float*, long, long, long, long, long, long, long, long,     \
                                      long);                                                                          \
    template void DepthwiseUnitDeconv<T>(const T*, T*, const float*, long, long, long, long, long);                   \
    template void DepthwiseDeconv<T>(const T*, T*, const float*, long, long, long, long, long, long);                 \
    template void ScaleBias<T>(T*, int, int, const float*, const float*, T*);

KRN_ARM_FLOAT_KERNELS(float)
KRN_ARM_FLOAT_KERNELS(bfp16_struct)
#undef KRN_ARM_FLOAT_KERNELS

template void FloatConvert<float, bfp16_struct>(const float*, bfp16_struct*, long);
// The conversions are instantiated by hand because they take two different types, which the
// one-type macro cannot express.
template void FloatConvert<bfp16_struct, float>(const bfp16_struct*, float*, long);

namespace {

// G neighbouring positions share every weight load; each accumulator adds
// its terms in the order fy, fx, c in float (bfloat16: truncated once, on store).
template <int G, typename T>
inline void SlidewC3Positions(T* dst, const T* src, const float* weight, long src_w_step, long fw, long fh,
                              long dilate_x_step, long dilate_y_step) {
    Float4 acc[G];
    for (long fy = 0; fy < fh; ++fy) {
        for (long fx = 0; fx < fw; ++fx) {
            const T* s = src + fy * dilate_y_step + fx * dilate_x_step;
            // Each tap holds 12 weights, four output lanes for each of three input channels. For
            // fw = 3, fy = 1, fx = 2 the offset is (1*3 + 2)*12 = 60.
            const float* w = weight + (fy * fw + fx) * 12;
            const Float4 w0 = Float4::load(w), w1 = Float4::load(w + 4), w2 = Float4::load(w + 8);
            for (int t = 0; t < G; ++t) {
                const T* st = s + t * src_w_step;
                // The three channels are read as single values instead of one Float4 load, so a
                // tap never touches a fourth element; with packed three-channel pixels that
                // element could lie past the end of the image.
                acc[t] = Float4::mla(acc[t], Float4(float(st[0])), w0);
                acc[t] = Float4::mla(acc[t], Float4(float(st[1])), w1);
                acc[t] = Float4::mla(acc[t], Float4(float(st[2])), w2);
            }
        }
    }
    for (int t = 0; t < G; ++t) Float4::save(dst + t * 4, acc[t]);
}

template <typename T>
void SlidewC3(T* dst, const T* src, const float* weight, long width, long src_w_step, long fw, long fh,
              long dilate_x_step, long dilate_y_step) {
    long x = 0;
    for (; x + 4 <= width; x += 4) {
        SlidewC3Positions<4>(dst + x * 4, src + x * src_w_step, weight, src_w_step, fw, fh, dilate_x_step,
                                        dilate_y_step);
    }
    for (; x < width; ++x) {
        SlidewC3Positions<1>(dst + x * 4, src + x * src_w_step, weight, src_w_step, fw, fh, dilate_x_step,
                                        dilate_y_step);
    }
}

// Four neighbouring outputs per step: each row's K + 3 inputs are loaded once
// and the K x K weights stay in registers; every accumulator still adds its
// terms in the order fy, fx in float (bfloat16: truncated once, on store).
template <long K, typename T>
void DwSlideW(T* dst, const T* const* src_rows, const float* weight, long width) {
    Float4 w[K * K];
    // Weights are loaded once per call, not once per position. The kernel is dense, with K * K
    // groups of four values.
    for (long i = 0; i < K * K; ++i) w[i] = Float4::load(weight + i * 4);
    long x = 0;
    for (; x + 4 <= width; x += 4) {
        Float4 acc[4];
        for (long fy = 0; fy < K; ++fy) {
            const T* r = src_rows[fy] + x * 4;
            Float4 in[K + 3];
            // Four outputs of a K-wide kernel together span K + 3 inputs. A row must supply width
            // + K - 1 positions: for K = 3 and width 5, the group reads positions 0 to 5 and the
            // tail at x = 4 reads 4 to 6, seven in all.
            for (long i = 0; i < K + 3; ++i) in[i] = Float4::load(r + i * 4);
            for (long fx = 0; fx < K; ++fx) {
                for (int t = 0; t < 4; ++t) {
                    // Output t sees the inputs shifted by t, so in[fx + t] reaches at most K - 1 +
                    // 3 = K + 2, the last one loaded.
                    acc[t] = Float4::mla(acc[t], in[fx + t], w[fy * K + fx]);
                }
            }
        }
        for (int t = 0; t < 4; ++t) Float4::save(dst + (x + t) * 4, acc[t]);
    }
    // The remainder loads just the K inputs it needs per row; using the grouped loads here would
    // read beyond the positions a row has to supply.
    for (; x < width; ++x) {
        Float4 acc;
        for (long fy = 0; fy < K; ++fy) {
            for (long fx = 0; fx < K; ++fx) {
                acc = Float4::mla(acc, Float4::load(src_rows[fy] + (x + fx) * 4), w[fy * K + fx]);
            }
        }
        Float4::save(dst + x * 4, acc);
    }
}

}  // namespace

}  // namespace krni

using krni::bfp16_struct;
using krni::Float4;

void GemmFloatSlidewC3(float* dst, const float* src, const float* weight, long width, long src_w_step, long fw, long fh,
                       long dilate_x_step, long dilate_y_step) {
#if defined(__x86_64__)
    // AVX-512 also takes the AVX2/FMA kernel here, since the test separates the portable variant
    // from everything else.
    if (krni::ActiveFloatKernelVariant() != krni::FloatKernelVariant::kPortable)
        return krni::GemmFloatSlidewC3Avx2Fma(dst, src, weight, width, src_w_step, fw, fh, dilate_x_step,
                                              dilate_y_step);
#endif
    krni::SlidewC3(dst, src, weight, width, src_w_step, fw, fh, dilate_x_step, dilate_y_step);
}

void GemmBfp16SlidewC3(bfp16_struct* dst, const bfp16_struct* src, const float* weight, long width, long src_w_step,
                       long fw, long fh, long dilate_x_step, long dilate_y_step) {
    krni::SlidewC3(dst, src, weight, width, src_w_step, fw, fh, dilate_x_step, dilate_y_step);
}

void ConvDw3x3FloatSlideW(float* dst, const float* const* src_rows, const float* weight, long width) {
#if defined(__x86_64__)
    // There is an AVX-512 hand-over but none for AVX2, so with kAvx2Fma selected the call falls
    // through to the template below. The 5x5 form behaves the same way.
    if (krni::ActiveFloatKernelVariant() == krni::FloatKernelVariant::kAvx512)
        return krni::ConvDw3x3FloatSlideWAvx512(dst, src_rows, weight, width);
#endif
    krni::DwSlideW<3>(dst, src_rows, weight, width);
}
void ConvDw3x3Bfp16SlideW(bfp16_struct* dst, const bfp16_struct* const* src_rows, const float* weight, long width) {
    krni::DwSlideW<3>(dst, src_rows, weight, width);
}
void ConvDw5x5FloatSlideW(float* dst, const float* const* src_rows, const float* weight, long width) {
#if defined(__x86_64__)
    if (krni::ActiveFloatKernelVariant() == krni::FloatKernelVariant::kAvx512)
        return krni::ConvDw5x5FloatSlideWAvx512(dst, src_rows, weight, width);
#endif
    krni::DwSlideW<5>(dst, src_rows, weight, width);
}
void ConvDw5x5Bfp16SlideW(bfp16_struct* dst, const bfp16_struct* const* src_rows, const float* weight, long width) {
    krni::DwSlideW<5>(dst, src_rows, weight, width);
}

void DeconvFloatO4(float* dst, const float* src, const float* weight, long width, long dst_w_step, long ic4,
                   long src_depth_step, long fw, long fh, long dilate_x_step, long dilate_y_step) {
    for (long x = 0; x < width; ++x) {
        for (long fy = 0; fy < fh; ++fy) {
            for (long fx = 0; fx < fw; ++fx) {
                Float4 d;
                // Here the input blocks are innermost within each tap, unlike ConvCommonO4 where
                // they are outermost, so weights packed for one do not fit the other. With fw = 3,
                // ic4 = 2, fy = 1, fx = 0, the tap starts at 3*2*16 = 96.
                const float* w = weight + (fy * fw + fx) * ic4 * 16;
                for (long b = 0; b < ic4; ++b) {
                    const float* s = src + x * 4 + b * src_depth_step;
                    for (int m = 0; m < 4; ++m) d = Float4::mla(d, Float4(s[m]), Float4::load(w + b * 16 + m * 4));
                }
                float* o = dst + x * dst_w_step + fy * dilate_y_step + fx * dilate_x_step;
                // The tap's sum over all input channels is finished in d before the output is
                // touched, so each tap costs one load and one store. Outputs reached from several
                // source positions accumulate, which is why dst must be initialised beforehand.
                Float4::save(o, Float4::load(o) + d);
            }
        }
    }
}

namespace {

// G positions of one output block; source lane m of position t at m*G + t in
// each input block row (row stride width*4).
template <int G, typename T>
inline void GemmN4Group(T* dst, const T* src, const float* weight, long ic4, long width, const Float4& bias,
                        long relu) {
    Float4 acc[G];
    // The bias is the starting value rather than a final addition; moving it to the end would
    // change the rounding of the sums.
    for (int t = 0; t < G; ++t) acc[t] = bias;
    for (long b = 0; b < ic4; ++b) {
        const T* s = src + b * width * 4;
        const float* w = weight + b * 16;
        for (int m = 0; m < 4; ++m) {
            const Float4 wv = Float4::load(w + m * 4);
            // The source is already transposed within a group, so the G values of one lane are
            // adjacent. For G = 8, lane 2 of position 3 is s[2*8 + 3] = s[19]; for G = 1 this is
            // the plain four-lane layout.
            for (int t = 0; t < G; ++t) acc[t] = Float4::mla(acc[t], Float4(float(s[m * G + t])), wv);
        }
    }
    for (int t = 0; t < G; ++t) {
        Float4::save(dst + t * 4, relu ? krni::Relu(acc[t]) : acc[t]);
    }
}

template <typename T>
void GemmN4(T* dst, const T* src, const float* weight, long ic4, long dst_step, long oc4, long width, const float* bias,
            long relu) {
    for (long o = 0; o < oc4; ++o) {
        const float* w = weight + o * ic4 * 16;
        // The bias is loaded unconditionally, so unlike in PostPass a null pointer is not
        // accepted; callers without a bias must pass oc4 * 4 zeros.
        const Float4 b = Float4::load(bias + o * 4);
        T* d = dst + o * dst_step;
        long j = 0;
        for (; j + 8 <= width; j += 8) GemmN4Group<8>(d + j * 4, src + j * 4, w, ic4, width, b, relu);
        // An if suffices because fewer than 8 positions remain. The 8, 4, 1 sequence must match
        // how the source was packed: width 13 means groups at 0 and 8 and a single position at 12,
        // and any other split would read lanes from the wrong places.
        if (j + 4 <= width) {
            GemmN4Group<4>(d + j * 4, src + j * 4, w, ic4, width, b, relu);
            j += 4;
        }
        for (; j < width; ++j) GemmN4Group<1>(d + j * 4, src + j * 4, w, ic4, width, b, relu);
    }
}

}  // namespace

namespace krni {

namespace {

bool ProcessorHasAvx2Fma() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // The static local runs the processor query once, with thread-safe initialisation, and later
    // calls reuse the answer.
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
#else
    return false;
#endif
}

bool ProcessorHasAvx512() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Requiring AVX2 and FMA as well matters because some entry points send the AVX-512 variant to
    // the AVX2/FMA kernels.
    static const bool has = ProcessorHasAvx2Fma() && __builtin_cpu_supports("avx512f");
    return has;
#else
    return false;
#endif
}

FloatKernelVariant WidestFloatKernelVariant() {
    if (ProcessorHasAvx512()) return FloatKernelVariant::kAvx512;
    return ProcessorHasAvx2Fma() ? FloatKernelVariant::kAvx2Fma : FloatKernelVariant::kPortable;
}

// -1 while the choice is automatic, else the forced variant.
std::atomic<int> g_forced_float_kernels{-1};

}  // namespace

FloatKernelVariant ActiveFloatKernelVariant() {
    // Relaxed order is enough: the integer is the whole message and no other data is published
    // with it. Each kernel call reads it anew, so a change made while a layer is running can mix
    // variants between its calls.
    const int forced = g_forced_float_kernels.load(std::memory_order_relaxed);
    // The forced value is kept apart from the detected one, so a reset goes back to automatic
    // choice without querying the processor again. This test needs the enumerators to be
    // non-negative, as -1 marks the automatic state.
    if (forced >= 0) return static_cast<FloatKernelVariant>(forced);
    static const FloatKernelVariant widest = WidestFloatKernelVariant();
    return widest;
}

// Returns false and leaves the current choice unchanged when the processor lacks the instructions,
// since running such a kernel would fault. The portable variant is accepted on every machine. The
// setting applies to all threads until it is forced again or reset.
bool ForceFloatKernelVariant(FloatKernelVariant variant) {
    if (variant == FloatKernelVariant::kAvx2Fma && !ProcessorHasAvx2Fma()) return false;
    if (variant == FloatKernelVariant::kAvx512 && !ProcessorHasAvx512()) return false;
    g_forced_float_kernels.store(static_cast<int>(variant), std::memory_order_relaxed);
    return true;
}

void ResetFloatKernelVariant() { g_forced_float_kernels.store(-1, std::memory_order_relaxed); }

}  // namespace krni

void GEMM_FLOAT_N4(float* dst, const float* src, const float* weight, long ic4, long dst_step, long oc4, long width,
                   const float* bias, long relu) {
#if defined(__x86_64__)
    // All three variants must accept the same packed source, because the layout is fixed by width
    // before this choice is made. The default case leaves the switch and reaches the template
    // below.
    switch (krni::ActiveFloatKernelVariant()) {
        case krni::FloatKernelVariant::kAvx512:
            return krni::GemmFloatN4Avx512(dst, src, weight, ic4, dst_step, oc4, width, bias, relu);
        case krni::FloatKernelVariant::kAvx2Fma:
            return krni::GemmFloatN4Avx2Fma(dst, src, weight, ic4, dst_step, oc4, width, bias, relu);
        default:
            break;
    }
#endif
    GemmN4(dst, src, weight, ic4, dst_step, oc4, width, bias, relu);
}

void GEMM_BFP16_N4(bfp16_struct* dst, const bfp16_struct* src, const float* weight, long ic4, long dst_step, long oc4,
                   long width, const float* bias, long relu) {
    // No variant is consulted for bfp16: the template widens each source value to float, and the
    // result is truncated once, after the optional clamp at 0.
    GemmN4(dst, src, weight, ic4, dst_step, oc4, width, bias, relu);
}
