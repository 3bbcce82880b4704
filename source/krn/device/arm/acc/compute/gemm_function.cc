/*
 * Multiplies matrices in three independent ways, each with its own packed layout. The tiled path
 * sizes a tile with set_block_size, packs that many pixels into a workspace and runs GEMM_FUNC
 * over chunks of output channels, then finishes the activations the kernel can't apply. The panel
 * path leaves the source unpacked: PackGemmPanels rearranges the weights once, and GemmFloatPanels
 * then hands them to the widest kernel available. The row-major path packs both operands and adds
 * the product to c, which the caller must have set beforehand. Buffers all come from the caller;
 * nothing here allocates.
 */
#include "krn/device/arm/acc/compute/gemm_function.h"

#include <algorithm>
#include <cstring>

#include "krn/device/arm/acc/KRNVector.h"
#include "krn/device/arm/acc/compute/compute.h"
#include "krn/device/arm/acc/compute/float_kernel_variant.h"

namespace krni {

// Chooses the pixels per tile (a_block) and the output channels per chunk (b_block). SgemmRepack
// relies on the rounding done here: a_block is a multiple of 8, so only the last tile can hold a
// short pixel group, and b_block is a multiple of 4, so chunks start on whole output blocks.
void set_block_size(int& a_block, int& b_block, int l2_budget, int plane, int oc_r4, int ic_r4, int data_bytes) {
    // Zero sizes would divide by zero; they are treated as the smallest block.
    ic_r4 = std::max(ic_r4, 1);
    data_bytes = std::max(data_bytes, 1);
    // With fewer pixels than output channels, the budget goes to the pixels and the output
    // advances one block at a time. For l2_budget 16384, ic_r4 64 and plane 100, t is 256 and
    // a_block is the whole plane, 100, later rounded up to 104.
    if (plane < oc_r4) {
        const int t = l2_budget / ic_r4;
        a_block = t - 4 > plane ? plane : (t > 5 ? t - 4 : 1);
        b_block = 4;
    } else {
        const int t = 32768 / data_bytes / ic_r4;
        a_block = t > 5 ? t - 4 : 1;
        // For data_bytes 4, ic_r4 64 and l2_budget 16384, t is 128, a_block 124 and 256 - 124 =
        // 132 channels remain, so oc_r4 200 gives b_block 132. The difference goes negative when
        // a_block exceeds the budget's share, and the minimum below catches that.
        b_block = (std::min(l2_budget / ic_r4 - a_block, oc_r4) + 3) / 4 * 4;
    }
    // A budget smaller than one block still walks the output 4 channels at a
    // time rather than with an empty chunk.
    b_block = std::max(b_block, 4);
    // Rounding up can take a_block past the plane; SgemmRepack then has no full tile and does all
    // pixels as the remainder. The workspace must be sized from this rounded value.
    a_block = std::max((a_block + 7) / 8 * 8, 8);
}

namespace {

// u pixels from pixel p0 of an NC4HW4 source into the tile kernel's packed
// layout: groups of 8 (lane-major), the last group 4 lane-major then single
// pixels; block b of group g at g*ic4*32 + b*w_g*4.
template <typename T>
void PackPixels(T* dst, const T* src, int ic4, int width, int p0, int u) {
    for (int g = 0; g * 8 < u; ++g) {
        const int wg = std::min(8, u - g * 8);
        for (int b = 0; b < ic4; ++b) {
            T* d = dst + static_cast<long>(g) * ic4 * 32 + static_cast<long>(b) * wg * 4;
            const T* s = src + static_cast<long>(b) * 4 * width + static_cast<long>(p0 + g * 8) * 4;
            // The layout has to match how the kernel steps through a group: 8, then 4, then single
            // positions. With wg 5, pixels 0 to 3 are stored lane by lane in d[0..15] and pixel 4
            // follows whole in d[16..19].
            const int lane_major = wg == 8 ? 8 : (wg >= 4 ? 4 : 0);
            for (int t = 0; t < lane_major; ++t) {
                for (int m = 0; m < 4; ++m) d[m * lane_major + t] = s[t * 4 + m];
            }
            for (int t = lane_major; t < wg; ++t) {
                for (int m = 0; m < 4; ++m) d[t * 4 + m] = s[t * 4 + m];
            }
        }
    }
}

// Packs each pixel tile once and reuses it for every channel chunk. work_space needs a_block * ic4
// * 4 elements. One kernel call sums over all ic4 input blocks and adds the bias, so dst is
// written, never accumulated.
template <typename T>
void SgemmRepack(T* dst, T* src, float* weight, int ic4, int oc4, int width, int dst_z_step, int a_block, int b_block,
                 T* work_space, float* bias, int activation_type, bool fast_swish) {
    const long relu = (activation_type == 1 || activation_type == 2) ? 1 : 0;
    const int count = width / a_block;
    const int chunks = (oc4 * 4 + b_block - 1) / b_block;
    // The last pass takes the remainder, which is 0 when a_block divides width; nothing is packed
    // then.
    for (int i = 0; i <= count; ++i) {
        const int u = i < count ? a_block : width % a_block;
        PackPixels(work_space, src, ic4, width, i * a_block, u);
        for (int j = 0; j < chunks; ++j) {
            // The last chunk may be short: oc4 5 with b_block 8 makes 3 chunks of 2, 2 and 1
            // blocks.
            const int v = std::min(b_block, oc4 * 4 - b_block * j) / 4;
            // When u is a multiple of 8 the final group has gw 0, so the kernel must accept a
            // width of 0.
            for (int g = 0; g <= u / 8; ++g) {
                const int gw = g < u / 8 ? 8 : u % 8;
                // Chunk starts assume output blocks lie width * 4 elements apart, as do the passes
                // after the loop, so dst_z_step has to equal that.
                GEMM_FUNC<T>(dst + static_cast<long>(i) * a_block * 4 + g * 32 + static_cast<long>(b_block) * j * width,
                             work_space + static_cast<long>(g) * ic4 * 32,
                             weight + static_cast<long>(b_block) * j * ic4 * 4, ic4, dst_z_step, v, gw,
                             bias + b_block * j, relu);
            }
        }
    }
    // The kernel applied only the lower bound for type 2, so the cap at 6 comes here. Swish gets a
    // null bias because the kernel has already added it.
    if (activation_type == 2) {
        PostClap(dst, static_cast<long>(width) * oc4, 6.0f);
    } else if (activation_type == 256) {
        if (fast_swish) {
            PostAddBiasSwish<T, float, true>(dst, nullptr, width, oc4);
        } else {
            PostAddBiasSwish<T, float, false>(dst, nullptr, width, oc4);
        }
    }
}

}  // namespace

// Both entry points run the same loop, so choosing lhs or rhs doesn't change the result.
template <typename T>
void sgemm_repack_lhs(T* dst, T* src, float* weight, int ic4, int oc4, int width, int dst_z_step, int a_block,
                      int b_block, T* work_space, float* bias, int activation_type, bool fast_swish) {
    SgemmRepack(dst, src, weight, ic4, oc4, width, dst_z_step, a_block, b_block, work_space, bias, activation_type,
                fast_swish);
}

template <typename T>
void sgemm_repack_rhs(T* dst, T* src, float* weight, int ic4, int oc4, int width, int dst_z_step, int a_block,
                      int b_block, T* work_space, float* bias, int activation_type, bool fast_swish) {
    SgemmRepack(dst, src, weight, ic4, oc4, width, dst_z_step, a_block, b_block, work_space, bias, activation_type,
                fast_swish);
}

// Interleaves four output blocks so that 16 consecutive floats hold one input lane's weights for
// all of them. Block 5, for example, goes to the second panel at lane offset 4. If oc4 is not a
// multiple of four, the lanes of the absent blocks in the last panel are left unwritten.
void PackGemmPanels(const float* weight, float* panels, long rows, long oc4) {
    for (long o = 0; o < oc4; ++o) {
        float* panel = panels + (o / 4) * rows * 64 + (o % 4) * 4;
        for (long r = 0; r < rows; ++r) {
            for (int m = 0; m < 4; ++m) {
                std::memcpy(panel + r * 64 + m * 16, weight + (o * rows + r) * 16 + m * 4, 4 * sizeof(float));
            }
        }
    }
}

namespace {

// The portable form: G positions of one block a step.
template <int G>
void PanelGroup(float* d, const float* src, const long* rows, long row_count, long src_w_step, const float* w,
                Float4 bias, int activation) {
    Float4 acc[G];
    for (int t = 0; t < G; ++t) acc[t] = bias;
    for (long r = 0; r < row_count; ++r) {
        // Offsets in rows count floats from the position's own start, and the same list serves
        // every position, shifted by src_w_step.
        const float* s = src + rows[r];
        for (int m = 0; m < 4; ++m) {
            const Float4 wv = Float4::load(w + r * 64 + m * 16);
            for (int t = 0; t < G; ++t) acc[t] = Float4::mla(acc[t], Float4(s[t * src_w_step + m]), wv);
        }
    }
    for (int t = 0; t < G; ++t) {
        Float4 v = acc[t];
        // Lanes that are NaN fail both comparisons and keep their value.
        if (activation != 0) v = Float4::select(Float4::lt(v, Float4(0.0f)), Float4(0.0f), v);
        if (activation == 2) v = Float4::select(Float4::gt(v, Float4(6.0f)), Float4(6.0f), v);
        Float4::save(d + t * 4, v);
    }
}

void GemmFloatPanelsPortable(float* dst, long dst_step, const float* src, const long* rows, long row_count,
                             long src_w_step, const float* panels, const float* bias, long oc4, long width,
                             int activation) {
    for (long o = 0; o < oc4; ++o) {
        // Inverts the placement made by PackGemmPanels: the panel by o / 4, the block's four lanes
        // within it by o % 4.
        const float* w = panels + (o / 4) * row_count * 64 + (o % 4) * 4;
        const Float4 b = bias ? Float4::load(bias + o * 4) : Float4(0.0f);
        float* d = dst + o * dst_step;
        long j = 0;
        for (; j + 4 <= width; j += 4)
            PanelGroup<4>(d + j * 4, src + j * src_w_step, rows, row_count, src_w_step, w, b, activation);
        for (; j < width; ++j)
            PanelGroup<1>(d + j * 4, src + j * src_w_step, rows, row_count, src_w_step, w, b, activation);
    }
}

}  // namespace

// The variant is looked up on each call, and all variants take the same panel layout, so packed
// weights stay valid when the variant changes.
void GemmFloatPanels(float* dst, long dst_step, const float* src, const long* row_offsets, long rows,
                     long src_w_step, const float* panels, const float* bias, long oc4, long width, int activation) {
#if defined(__x86_64__)
    switch (ActiveFloatKernelVariant()) {
        case FloatKernelVariant::kAvx512:
            return GemmFloatPanelsAvx512(dst, dst_step, src, row_offsets, rows, src_w_step, panels, bias, oc4, width,
                                         activation);
        case FloatKernelVariant::kAvx2Fma:
            return GemmFloatPanelsAvx2Fma(dst, dst_step, src, row_offsets, rows, src_w_step, panels, bias, oc4,
                                          width, activation);
        default:
            break;
    }
#endif
    GemmFloatPanelsPortable(dst, dst_step, src, row_offsets, rows, src_w_step, panels, bias, oc4, width, activation);
}

// These specializations must come before the instantiations below, whose loop calls GEMM_FUNC<T>.
template <>
void GEMM_FUNC<float>(float* dst, const float* src, const float* weight, int ic4, int dst_step, int oc4, int width,
                      float* bias, long relu) {
    GEMM_FLOAT_N4(dst, src, weight, ic4, dst_step, oc4, width, bias, relu);
}

template <>
void GEMM_FUNC<bfp16_struct>(bfp16_struct* dst, const bfp16_struct* src, const float* weight, int ic4, int dst_step,
                             int oc4, int width, float* bias, long relu) {
    GEMM_BFP16_N4(dst, src, weight, ic4, dst_step, oc4, width, bias, relu);
}

// The template bodies are defined here, so other element types need their own instantiation.
template void sgemm_repack_lhs<float>(float*, float*, float*, int, int, int, int, int, int, float*, float*, int, bool);
template void sgemm_repack_rhs<float>(float*, float*, float*, int, int, int, int, int, int, float*, float*, int, bool);
template void sgemm_repack_lhs<bfp16_struct>(bfp16_struct*, bfp16_struct*, float*, int, int, int, int, int, int,
                                             bfp16_struct*, float*, int, bool);
template void sgemm_repack_rhs<bfp16_struct>(bfp16_struct*, bfp16_struct*, float*, int, int, int, int, int, int,
                                             bfp16_struct*, float*, int, bool);

namespace {

// Interleaves R rows so each step of k reads R adjacent values. Only whole panels are packed: with
// m 10 and R 4, rows 8 and 9 are skipped and left to the caller.
template <int R>
void PackRows(int m, int k, const float* a, int lda, float* packed) {
    for (long p = 0; (p + 1) * R <= m; ++p) {
        float* d = packed + p * R * k;
        for (int r = 0; r < R; ++r) {
            const float* row = a + (p * R + r) * static_cast<long>(lda);
            for (int t = 0; t < k; ++t) d[t * R + r] = row[t];
        }
    }
}

// One row panel of R rows times one column panel of 8, lanes [0, n8) real.
// The c values are loaded once and every k term is added in order.
template <int R>
inline void PanelRx8(int k, const float* pa, const float* pb, float* c, int ldc, int n8) {
    Float4 lo[R], hi[R];
    float tmp[8];
    for (int r = 0; r < R; ++r) {
        float* row = c + static_cast<long>(r) * ldc;
        if (n8 == 8) {
            lo[r] = Float4::load(row);
            hi[r] = Float4::load(row + 4);
        } else {
            // A short panel goes through tmp so that columns past n are neither read nor written;
            // the padding lanes are computed and dropped.
            std::fill(tmp, tmp + 8, 0.0f);
            std::copy(row, row + n8, tmp);
            lo[r] = Float4::load(tmp);
            hi[r] = Float4::load(tmp + 4);
        }
    }
    for (int t = 0; t < k; ++t) {
        const Float4 b0 = Float4::load(pb + t * 8), b1 = Float4::load(pb + t * 8 + 4);
        for (int r = 0; r < R; ++r) {
            const Float4 av(pa[t * R + r]);
            lo[r] = Float4::mla(lo[r], av, b0);
            hi[r] = Float4::mla(hi[r], av, b1);
        }
    }
    for (int r = 0; r < R; ++r) {
        float* row = c + static_cast<long>(r) * ldc;
        if (n8 == 8) {
            Float4::save(row, lo[r]);
            Float4::save(row + 4, hi[r]);
        } else {
            Float4::save(tmp, lo[r]);
            Float4::save(tmp + 4, hi[r]);
            std::copy(tmp, tmp + n8, row);
        }
    }
}

// Like PackRows, it covers only whole groups of R rows, and m below R does nothing. R must match
// the packing used for packed_a.
template <int R>
void KernelRx8(int m, int n, int k, const float* packed_a, const float* packed_b, float* c, int ldc) {
    const int panels_b = (n + 7) / 8;
    for (long p = 0; (p + 1) * R <= m; ++p) {
        const float* pa = packed_a + p * R * k;
        float* crow = c + p * R * ldc;
        for (int q = 0; q < panels_b; ++q) {
            PanelRx8<R>(k, pa, packed_b + static_cast<long>(q) * 8 * k, crow + q * 8, ldc, std::min(8, n - q * 8));
        }
    }
}

}  // namespace

void PackA_12(int m, int k, const float* a, int lda, float* packed) {
    PackRows<12>(m, k, a, lda, packed);
}
void PackA_4(int m, int k, const float* a, int lda, float* packed) {
    PackRows<4>(m, k, a, lda, packed);
}
void PackA_1(int m, int k, const float* a, int lda, float* packed) {
    PackRows<1>(m, k, a, lda, packed);
}

// Zero-fills the last panel to 8 lanes, so packed needs (n + 7) / 8 * 8 * k floats. With n 10, the
// second panel holds 2 real columns and 6 zeros, and no row is read past column n.
void PackB_8(int k, int n, const float* b, int ldb, float* packed) {
    for (long q = 0; q * 8 < n; ++q) {
        const int lanes = std::min(8, n - static_cast<int>(q) * 8);
        float* d = packed + q * 8 * k;
        for (long t = 0; t < k; ++t) {
            const float* row = b + t * ldb + q * 8;
            for (int s = 0; s < 8; ++s) d[t * 8 + s] = s < lanes ? row[s] : 0.0f;
        }
    }
}

void Kernel_12x8(int m, int n, int k, const float* packed_a, const float* packed_b, float* c, int ldc) {
    KernelRx8<12>(m, n, k, packed_a, packed_b, c, ldc);
}
void Kernel_4x8(int m, int n, int k, const float* packed_a, const float* packed_b, float* c, int ldc) {
    KernelRx8<4>(m, n, k, packed_a, packed_b, c, ldc);
}
void Kernel_1x8(int m, int n, int k, const float* packed_a, const float* packed_b, float* c, int ldc) {
    KernelRx8<1>(m, n, k, packed_a, packed_b, c, ldc);
}

// Here b must already be in PackB_8's layout.
void GemmFloatPackA(int m, int n, int k, const float* a, float* pack_a, int lda, const float* b, int ldb, float* c,
                    int ldc) {
    PackA_4(m, k, a, lda, pack_a);
    Kernel_4x8(m, n, k, pack_a, b, c, ldc);
    const int m4 = m / 4 * 4;
    // pack_a is overwritten here, so the four-row kernel has to finish first. With m 10, rows 0 to
    // 7 go four at a time and rows 8 and 9 singly.
    PackA_1(m - m4, k, a + static_cast<long>(m4) * lda, lda, pack_a);
    Kernel_1x8(m - m4, n, k, pack_a, b, c + static_cast<long>(m4) * ldc, ldc);
}

void GemmFloatPackAB(int m, int n, int k, const float* a, float* pack_a, int lda, const float* b, float* pack_b,
                     int ldb, float* c, int ldc) {
    PackB_8(k, n, b, ldb, pack_b);
    GemmFloatPackA(m, n, k, a, pack_a, lda, pack_b, ldb, c, ldc);
}

}  // namespace krni
