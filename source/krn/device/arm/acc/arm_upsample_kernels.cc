/*
 * Computes where each output pixel samples its source and applies those positions to int8 images.
 * The table functions work on one axis at a time, and the kernels combine a row table with a
 * column table. Bilinear int8 has two routes: whole images on float taps, and single rows on
 * precomputed integer weights with a two-row cache kept by the caller. Without scale factors both
 * routes share the same fixed-point arithmetic, in which a weight of 1.0 is 2048.
 */
#include "krn/device/arm/acc/arm_upsample_kernels.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "krn/device/arm/acc/arm_upsample_layer_acc.h"
#include "krn/utils/naive_compute/float2int8.h"

namespace krni {

float UpsampleRatio(int s, int d, bool align_corners) {
    // A single destination index would make d - 1 zero in the aligned case.
    if (d < 2) {
        return 0.0f;
    }
    return align_corners ? static_cast<float>(s - 1) / static_cast<float>(d - 1)
                         : static_cast<float>(s) / static_cast<float>(d);
}

void UpsampleLinearTaps(int s, int d, bool align_corners, UpsampleLinearTap* taps) {
    const float ratio = UpsampleRatio(s, d, align_corners);
    for (int i = 0; i < d; ++i) {
        float v = 0.0f;
        if (align_corners) {
            v = static_cast<float>(i) * ratio;
        } else {
            // For s = 2, d = 4 without align_corners the coordinates are -0.25, 0.25, 0.75 and
            // 1.25, and the first is clamped to 0.
            const double c = (i + 0.5) * static_cast<double>(ratio) - 0.5;
            v = static_cast<float>(c < 0.0 ? 0.0 : c);
        }
        int m = std::min(static_cast<int>(v), s - 1);
        m = std::max(m, 0);
        taps[i].m0 = m;
        // At the last source index both taps name the same pixel, so the leftover fraction (0.25
        // for coordinate 1.25 with s = 2) blends that pixel with itself.
        taps[i].m1 = m < s - 1 ? m + 1 : m;
        taps[i].f = v - static_cast<float>(m);
    }
}

int16_t UpsampleFixedWeight(float f) {
    const float y = 2048.0f * f;
    // The cast below truncates toward zero, so the half is added away from zero first. Saturation
    // comes before the cast to keep the value within int16; f = 0.25 gives 512.
    const float r = y >= 0.0f ? y + 0.5f : y - 0.5f;
    if (r >= 32767.0f) return 32767;
    if (r <= -32768.0f) return -32768;
    return static_cast<int16_t>(static_cast<int>(r));
}

void UpsampleFixedTaps(int s, int d, bool align_corners, int* m0, int16_t* weights) {
    double ratio = 0.0;
    if (d >= 2) {
        ratio = align_corners ? static_cast<double>(s - 1) / (d - 1) : static_cast<double>(s) / d;
    }
    for (int i = 0; i < d; ++i) {
        const float v = static_cast<float>(align_corners ? i * ratio : (i + 0.5) * ratio - 0.5);
        // floor rather than truncation: -0.25 must become -1 to be caught as lying before the
        // first pixel, where truncation would give 0 and a negative fraction.
        int m = static_cast<int>(std::floor(v));
        float f = 0.0f;
        if (m < 0) {
            m = 0;
        } else {
            f = v - static_cast<float>(m);
        }
        // Steps back one pixel and puts the full weight on the second tap, so that m0 + 1 stays
        // inside the axis. With s = 2 and coordinate 1.25 this gives m0 = 0 and weights (0, 2048).
        // For s = 1 the index stays 0 and the first tap takes all the weight.
        if (m >= s - 1) {
            m = std::max(s - 2, 0);
            f = s > 1 ? 1.0f : 0.0f;
        }
        m0[i] = m;
        weights[i * 2] = UpsampleFixedWeight(1.0f - f);
        weights[i * 2 + 1] = UpsampleFixedWeight(f);
    }
}

void UpsampleNearestIndices(int s, int d, int* index) {
    const float ratio = static_cast<float>(s) / static_cast<float>(d);
    for (int i = 0; i < d; ++i) {
        // The clamp keeps a product rounded up in float from passing the last index; s = 3, d = 6
        // gives 0, 0, 1, 1, 2, 2.
        index[i] = std::min(static_cast<int>(ratio * static_cast<float>(i)), s - 1);
    }
}

void UpsampleNearestInt8(const int8_t* src, int8_t* dst, int ih, int iw, int oh, int ow, int pixel_bytes,
                         const int* rows, const int* cols, const float* factors) {
    for (int y = 0; y < oh; ++y) {
        for (int x = 0; x < ow; ++x) {
            const int8_t* s = src + (static_cast<long>(rows[y]) * iw + cols[x]) * pixel_bytes;
            int8_t* o = dst + (static_cast<long>(y) * ow + x) * pixel_bytes;
            // Without factors the pixel's bytes are copied unchanged, with no float conversion.
            if (!factors) {
                std::copy(s, s + pixel_bytes, o);
                continue;
            }
            for (int k = 0; k < pixel_bytes; ++k) {
                o[k] = float2int8(static_cast<float>(s[k]) * factors[k]);
            }
        }
    }
}

namespace {

// (w0 * a + w1 * b) >> 4 kept to 16 bits.
inline int16_t FixedHorizontal(int16_t w0, int16_t w1, int8_t a, int8_t b) {
    // The products are formed in int. A full weight on 127 gives 2048 * 127 >> 4 = 16256, which
    // fits 16 bits.
    return static_cast<int16_t>((w0 * a + w1 * b) >> 4);
}

// ((w0 * upper) >> 16) + ((w1 * lower) >> 16), rounded by + 2 >> 2, low byte.
inline int8_t FixedVertical(int16_t w0, int16_t w1, int16_t upper, int16_t lower) {
    // The shifts 4, 16 and 2 together undo the two factors of 2048 (22 bits). Continuing with
    // 16256 at full weight: 2048 * 16256 >> 16 = 508, and (508 + 2) >> 2 = 127.
    const int v = ((w0 * upper) >> 16) + ((w1 * lower) >> 16);
    return static_cast<int8_t>((v + 2) >> 2);
}

}  // namespace

void UpsampleBilinearInt8(const int8_t* src, int8_t* dst, int ih, int iw, int oh, int ow, int pixel_bytes,
                          const UpsampleLinearTap* rows, const UpsampleLinearTap* cols, const float* factors) {
    for (int y = 0; y < oh; ++y) {
        const UpsampleLinearTap& r = rows[y];
        const int8_t* row0 = src + static_cast<long>(r.m0) * iw * pixel_bytes;
        const int8_t* row1 = src + static_cast<long>(r.m1) * iw * pixel_bytes;
        const int16_t wy0 = UpsampleFixedWeight(1.0f - r.f), wy1 = UpsampleFixedWeight(r.f);
        for (int x = 0; x < ow; ++x) {
            const UpsampleLinearTap& c = cols[x];
            const int8_t* p00 = row0 + c.m0 * pixel_bytes;
            const int8_t* p01 = row0 + c.m1 * pixel_bytes;
            const int8_t* p10 = row1 + c.m0 * pixel_bytes;
            const int8_t* p11 = row1 + c.m1 * pixel_bytes;
            int8_t* o = dst + (static_cast<long>(y) * ow + x) * pixel_bytes;
            if (factors) {
                const float fx = c.f, fy = r.f;
                for (int k = 0; k < pixel_bytes; ++k) {
                    // The scale is applied after the full blend, so the value is converted to int8
                    // only once.
                    const float v = (p00[k] * (1 - fx) + p01[k] * fx) * (1 - fy) + (p10[k] * (1 - fx) + p11[k] * fx) * fy;
                    o[k] = float2int8(v * factors[k]);
                }
                continue;
            }
            const int16_t wx0 = UpsampleFixedWeight(1.0f - c.f), wx1 = UpsampleFixedWeight(c.f);
            for (int k = 0; k < pixel_bytes; ++k) {
                o[k] = FixedVertical(wy0, wy1, FixedHorizontal(wx0, wx1, p00[k], p01[k]),
                                     FixedHorizontal(wx0, wx1, p10[k], p11[k]));
            }
        }
    }
}

namespace {

// Source row `sy` of batch item `batch` interpolated horizontally.
void HorizontalRow(const UpsampleBilinearKernelParm& parm, int sy, int batch, int ow, int src_width, int16_t* out) {
    const int8_t* row = parm.src + static_cast<long>(batch) * parm.src_plane_bytes +
                        static_cast<long>(sy) * parm.src_row_bytes;
    // Pixels are four bytes wide and the second tap is the next pixel; in a one-pixel row it falls
    // back to the same pixel. col_offsets are byte offsets, not pixel indices.
    const int next = src_width > 1 ? 4 : 0;
    for (int x = 0; x < ow; ++x) {
        const int8_t* p = row + parm.col_offsets[x];
        const int16_t w0 = parm.col_weights[x * 2], w1 = parm.col_weights[x * 2 + 1];
        for (int k = 0; k < 4; ++k) {
            out[x * 4 + k] = FixedHorizontal(w0, w1, p[k], p[next + k]);
        }
    }
}

}  // namespace

// rows_a and rows_b hold the horizontally blended source rows named by cached_rows, and are passed
// by reference so that a swap lasts into the next call. The batch is not part of the cache key, so
// cached_rows must be reset to values matching no source row before another batch item.
void upsample_bilinear_one_row(const UpsampleBilinearKernelParm& parm, int row, int16_t*& rows_a, int16_t*& rows_b,
                               int* cached_rows, int batch, int ow, int oh, int row_bytes, int8_t* out_row,
                               int src_width, int src_height) {
    const int sy = parm.row_indices[row];
    const int sy1 = src_height > 1 ? sy + 1 : sy;
    if (sy != cached_rows[0]) {
        // Moving from rows (3, 4) to source row 4 reuses the lower row as the upper one, and only
        // row 5 is computed. The second condition rejects caches whose lower row is not really sy,
        // such as a reset to (-1, -1) followed by row 0.
        if (sy == cached_rows[0] + 1 && cached_rows[1] == sy) {
            std::swap(rows_a, rows_b);
        } else {
            HorizontalRow(parm, sy, batch, ow, src_width, rows_a);
        }
        HorizontalRow(parm, sy1, batch, ow, src_width, rows_b);
        cached_rows[0] = sy;
        cached_rows[1] = sy1;
    }
    const int16_t w0 = parm.row_weights[row * 2], w1 = parm.row_weights[row * 2 + 1];
    // HorizontalRow fills ow * 4 values, so row_bytes must not exceed that.
    for (int i = 0; i < row_bytes; ++i) {
        out_row[i] = FixedVertical(w0, w1, rows_a[i], rows_b[i]);
    }
}

}  // namespace krni
