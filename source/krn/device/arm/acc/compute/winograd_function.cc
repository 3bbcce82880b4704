/*
 * Computes the three linear steps around a Winograd tile product: filters into the transformed
 * domain, input tiles into it, and product tiles back to output pixels. Each two-dimensional
 * transform applies one line formula twice, along one axis into a temporary and then along the
 * other. The templates hold the loops and addressing, while the exported functions pick the tile
 * size, the element type and the line formula. The kernel matrix, Src and Dst formulas of one tile
 * size belong together, since the row order and signs of one are undone by the others.
 */
#include "krn/device/arm/acc/compute/winograd_function.h"

#include "krn/device/arm/acc/KRNVector.h"
#include "krn/device/arm/acc/compute/float_kernel_variant.h"
#include "krn/utils/bfp16.h"

namespace krni {

namespace {

// Kernel transform matrices G (n x 3), entries as the nearest floats.
const float kG4[4][3] = {{1.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.0f, 0.0f, 1.0f}};
// The rows evaluate the filter at 0, 1, -1, 2, -2 and infinity, each with its own scale: row 3 is
// (1, 2, 4) / 24. Src6 and Dst4 use the same order of points, so rows cannot be reordered here
// alone.
const float kG6[6][3] = {
    {1.0f / 4, 0.0f, 0.0f},           {-1.0f / 6, -1.0f / 6, -1.0f / 6}, {-1.0f / 6, 1.0f / 6, -1.0f / 6},
    {1.0f / 24, 1.0f / 12, 1.0f / 6}, {1.0f / 24, -1.0f / 12, 1.0f / 6}, {0.0f, 0.0f, 1.0f}};

// G is applied to the filter's columns first, giving N x 3 values, then to the rows of that
// result, giving N x N.
template <int N>
void WeightTransform(const float* src, float* dst, int in_channel, int out_channel, const float (*g)[3]) {
    const long ic4 = (in_channel + 3) / 4, oc4 = (out_channel + 3) / 4;
    for (long o = 0; o < out_channel; ++o) {
        for (long i = 0; i < in_channel; ++i) {
            const float* k = src + (o * in_channel + i) * 9;
            float tmp[N][3];
            for (int r = 0; r < N; ++r) {
                for (int x = 0; x < 3; ++x) tmp[r][x] = g[r][0] * k[x] + g[r][1] * k[3 + x] + g[r][2] * k[6 + x];
            }
            for (int r = 0; r < N; ++r) {
                for (int c = 0; c < N; ++c) {
                    const float u = tmp[r][0] * g[c][0] + tmp[r][1] * g[c][1] + tmp[r][2] * g[c][2];
                    // With ic4 = oc4 = 2 and N = 4, filter o = 5, i = 6 at r = 1, c = 2 lands at 6
                    // * 64 + 1 * 32 + 1 * 16 + 2 * 4 + 1 = 441. Tile position is the outermost
                    // index, so one position's weights for all channels are contiguous.
                    dst[(r * N + c) * (oc4 * ic4 * 16) + (o / 4) * (ic4 * 16) + (i / 4) * 16 + (i % 4) * 4 + o % 4] = u;
                }
            }
        }
    }
}

// B^T along one line of the tile.
inline void Src4(const Float4* d, Float4* r) {
    r[0] = d[0] - d[2];
    r[1] = d[1] + d[2];
    r[2] = d[2] - d[1];
    // This sign pairs with the minus before m[3] in Dst2; turning one without the other makes the
    // second output wrong.
    r[3] = d[1] - d[3];
}

// The grouping decides where rounding happens: an algebraically equal rewrite can change the low
// bits of the result.
inline void Src6(const Float4* d, Float4* r) {
    const Float4 four(4.0f), five(5.0f), two(2.0f);
    r[0] = four * d[0] - five * d[2] + d[4];
    r[1] = (d[3] + d[4]) - four * (d[1] + d[2]);
    r[2] = four * (d[1] - d[2]) + d[4] - d[3];
    r[3] = two * (d[3] - d[1]) + d[4] - d[2];
    r[4] = (d[4] - d[2]) - two * (d[3] - d[1]);
    r[5] = four * d[1] - five * d[3] + d[5];
}

// A^T along one line of the tile.
inline void Dst2(const Float4* m, Float4* o) {
    o[0] = (m[0] + m[1]) + m[2];
    o[1] = (m[1] - m[2]) - m[3];
}

// DstTransform6x4FourTilesAvx512 evaluates these sums in the same order, so a regrouping here must
// be repeated there for the single and four-tile forms to agree.
inline void Dst4(const Float4* m, Float4* o) {
    const Float4 two(2.0f), four(4.0f), eight(8.0f);
    o[0] = m[0] + m[1] + m[2] + m[3] + m[4];
    o[1] = (m[1] - m[2]) + two * (m[3] - m[4]);
    o[2] = (m[1] + m[2]) + four * (m[3] + m[4]);
    o[3] = (m[1] - m[2]) + eight * (m[3] - m[4]) + m[5];
}

// Rows along x first, then columns along y.
template <int N, typename T, typename Line>
void SrcTransform(const void* src_v, void* dst_v, int w_stride, int h_stride, Line line) {
    // T matters for the load alone; the line formulas and the stored tile are float for both
    // element types.
    const T* src = static_cast<const T*>(src_v);
    float* dst = static_cast<float*>(dst_v);
    Float4 tmp[N][N], d[N], r[N];
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) d[x] = Float4::load(src + y * h_stride + x * w_stride);
        line(d, tmp[y]);
    }
    for (int c = 0; c < N; ++c) {
        // Column c is gathered from the rows already transformed, so the second pass reads nothing
        // from src.
        for (int y = 0; y < N; ++y) d[y] = tmp[y][c];
        line(d, r);
        for (int y = 0; y < N; ++y) Float4::save(dst + (y * N + c) * 4, r[y]);
    }
}

// Columns along r first, then the kept output rows along c; then the bias
// and the activation, as the common post pass adds and applies them.
template <int N, int U, typename T, typename Line>
void DstTransform(const void* src_v, void* dst_v, int src_step, int dst_step, int rows, const float* bias,
                  int activation, Line line) {
    const float* src = static_cast<const float*>(src_v);
    T* dst = static_cast<T*>(dst_v);
    Float4 tmp[U][N], m[N], o[U];
    for (int c = 0; c < N; ++c) {
        for (int r = 0; r < N; ++r) m[r] = Float4::load(src + (r * N + c) * src_step);
        line(m, o);
        // Stored by output row first, so that tmp[y] is already a contiguous line for the second
        // pass.
        for (int y = 0; y < U; ++y) tmp[y][c] = o[y];
    }
    // A null bias skips the addition below instead of adding this zero, because -0.0f + 0.0f would
    // become 0.0f.
    const Float4 b = bias ? Float4::load(bias) : Float4(0.0f), zero(0.0f), six(6.0f);
    // With rows = 3 and U = 4 the first pass still forms four rows, but the fourth is neither
    // finished nor stored. Columns have no such limit: a stored row takes all U * 4 elements.
    for (int y = 0; y < U && y < rows; ++y) {
        line(tmp[y], o);
        for (int x = 0; x < U; ++x) {
            Float4 v = bias ? o[x] + b : o[x];
            // Lanes that are NaN fail the comparisons and keep their value.
            if (activation != 0) v = Float4::clamp_below(v, zero);
            // Any nonzero activation has clamped at zero by now, and 2 adds the upper bound: 7.5
            // becomes 6 here but stays 7.5 for activation 1.
            if (activation == 2) v = Float4::clamp_above(v, six);
            Float4::save(dst + y * dst_step + x * 4, v);
        }
    }
}

}  // namespace

void WeightTransform4x4(const float* src, float* dst, int, int in_channel, int out_channel) {
    WeightTransform<4>(src, dst, in_channel, out_channel, kG4);
}

void WeightTransform6x6(const float* src, float* dst, int, int in_channel, int out_channel) {
    WeightTransform<6>(src, dst, in_channel, out_channel, kG6);
}

void SrcTransformInOne4x4Float(const void* src, void* dst, int w_stride, int h_stride) {
    SrcTransform<4, float>(src, dst, w_stride, h_stride, Src4);
}
void SrcTransformInOne6x6Float(const void* src, void* dst, int w_stride, int h_stride) {
    SrcTransform<6, float>(src, dst, w_stride, h_stride, Src6);
}
void SrcTransformInOne4x4BFP16(const void* src, void* dst, int w_stride, int h_stride) {
    SrcTransform<4, bfp16_struct>(src, dst, w_stride, h_stride, Src4);
}
void SrcTransformInOne6x6BFP16(const void* src, void* dst, int w_stride, int h_stride) {
    SrcTransform<6, bfp16_struct>(src, dst, w_stride, h_stride, Src6);
}

void DstTransformInOne4x2Float(const void* src, void* dst, int src_step, int dst_step, int rows, const float* bias,
                               int activation) {
    DstTransform<4, 2, float>(src, dst, src_step, dst_step, rows, bias, activation, Dst2);
}
void DstTransformInOne6x4Float(const void* src, void* dst, int src_step, int dst_step, int rows, const float* bias,
                               int activation) {
    DstTransform<6, 4, float>(src, dst, src_step, dst_step, rows, bias, activation, Dst4);
}
bool DstTransformInFour6x4Float(const float* src, int src_step, float* dst, int dst_step, const float* bias,
                                int activation) {
#if defined(__x86_64__)
    // The wide form takes no row count and stores four full rows of 64 floats, so a tile group cut
    // off at the bottom has to go through DstTransformInOne6x4Float.
    if (ActiveFloatKernelVariant() == FloatKernelVariant::kAvx512) {
        DstTransform6x4FourTilesAvx512(src, src_step, dst, dst_step, bias, activation);
        return true;
    }
#endif
    return false;
}
// Bias and activation are applied in float before the save narrows to bfloat16, so they work on
// values not yet narrowed.
void DstTransformInOne4x2BFP16(const void* src, void* dst, int src_step, int dst_step, int rows, const float* bias,
                               int activation) {
    DstTransform<4, 2, bfp16_struct>(src, dst, src_step, dst_step, rows, bias, activation, Dst2);
}
void DstTransformInOne6x4BFP16(const void* src, void* dst, int src_step, int dst_step, int rows, const float* bias,
                               int activation) {
    DstTransform<6, 4, bfp16_struct>(src, dst, src_step, dst_step, rows, bias, activation, Dst4);
}

}  // namespace krni
