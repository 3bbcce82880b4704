/*
 * Warps byte images by an affine matrix, nearest or bilinear, for one to four interleaved channels
 * and for YUV420sp images. Each destination pixel is mapped back to a source position in 1/1024
 * pixel units, summed from a per-column and a per-row table, then sampled from the 2x2 source
 * pixels around it. Bilinear weights come from a shared 32 by 32 table built on first use. The
 * output is filled with the border byte before sampling, so pixels that map outside the source are
 * simply skipped.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "krn/device/arm/arm_mat_util.h"
#include "krn/device/cpu/cpu_mat_util.h"
#include "krn/utils/mat_converter_utils.h"

namespace krni {

namespace {

constexpr int kTabSize = 32;

int16_t RoundToShort(float value) {
    float v = value + (value >= 0.0f ? 0.5f : -0.5f);
    v = std::min(std::max(v, -32768.0f), 32767.0f);
    return static_cast<int16_t>(static_cast<int>(v));
}

// Source coordinate in units of 1/1024, rounded half away from zero. Values
// no image reaches (and NaN) are held at 2^40, far outside every source, so
// the per-pixel sums never overflow.
int64_t FixedCoord(double v) {
    constexpr double kFar = 1099511627776.0;
    // A negated less-than, so that NaN enters the branch too; NaN < 0 is false, which sends it to
    // +2^40.
    if (!(std::fabs(v) < kFar)) {
        return v < 0 ? -static_cast<int64_t>(kFar) : static_cast<int64_t>(kFar);
    }
    return static_cast<int64_t>(v + (v >= 0 ? 0.5 : -0.5));
}

// Float to int by truncation toward zero, held inside the int range (NaN 0).
int TruncToInt(float v) {
    if (!(v == v)) {
        return 0;
    }
    // Clamped in double: as a float, 2147483647 rounds up to 2147483648, which an int cannot hold.
    return static_cast<int>(std::min(std::max(static_cast<double>(v), -2147483648.0), 2147483647.0));
}

// Per-column and per-row parts of the inverse map (destination to source).
struct WarpTables {
    // Source x is m[0] * x + m[1] * y + m[2], split into a column term and a row term that carries
    // the offset; source y uses m[3] to m[5] alike. Each term is rounded alone, so a sum can be
    // off by up to 1/1024 pixel.
    WarpTables(const float (*transform)[3], int w, int h) : ax(w), ay(w), bx(h), by(h) {
        double m[6];
        WarpAffineMatrixInverse(transform, m);
        for (int x = 0; x < w; ++x) {
            ax[x] = FixedCoord(m[0] * x * 1024);
            ay[x] = FixedCoord(m[3] * x * 1024);
        }
        for (int y = 0; y < h; ++y) {
            bx[y] = FixedCoord((m[1] * y + m[2]) * 1024);
            by[y] = FixedCoord((m[4] * y + m[5]) * 1024);
        }
    }
    std::vector<int64_t> ax, ay, bx, by;
};

template <int CN, bool kBilinear>
void WarpImpl(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h,
              const float (*transform)[3], float border_val) {
    if (w <= 0 || h <= 0) {
        return;
    }
    const uint8_t border = BorderValueByte(border_val);
    // Source and destination must not overlap, because the whole output is overwritten before the
    // first read. Skipped pixels keep this byte, while bilinear edge blending uses the float
    // border_val itself.
    std::memset(dst, border, static_cast<size_t>(batch) * h * w * CN);
    const WarpTables tables(transform, w, h);
    const int16_t* cells = WarpAffineInterTable();
    const size_t stride = static_cast<size_t>(src_w) * CN;
    for (int b = 0; b < batch; ++b) {
        const uint8_t* image = src + static_cast<size_t>(b) * src_h * stride;
        for (int y = 0; y < h; ++y) {
            uint8_t* out = dst + (static_cast<size_t>(b) * h + y) * w * CN;
            for (int x = 0; x < w; ++x, out += CN) {
                // 16 is half of a 1/32 pixel step, so the shifts by 5 below round to the nearest
                // step. A position of 2.5 pixels is 2560, then 2576: column 2, step 16.
                const int64_t X = tables.ax[x] + tables.bx[y] + 16;
                const int64_t Y = tables.ay[x] + tables.by[y] + 16;
                const int64_t sx = X >> 10;
                const int64_t sy = Y >> 10;
                // Column or row -1 is kept, since its right or lower neighbour is index 0 of the
                // image and can still contribute.
                if (sx < -1 || sx >= src_w || sy < -1 || sy >= src_h) {
                    continue;
                }
                const bool inside = sx >= 0 && sx < src_w - 1 && sy >= 0 && sy < src_h - 1;
                // Neighbours (rows sy, sy + 1 by columns sx, sx + 1) that exist.
                const bool has[4] = {sx >= 0 && sy >= 0, sy >= 0 && sx <= src_w - 2, sx >= 0 && sy <= src_h - 2,
                                     sx <= src_w - 2 && sy <= src_h - 2};
                // Byte offsets, read only where the neighbour exists.
                const int64_t row = sy * static_cast<int64_t>(stride) + sx * CN;
                const int64_t off[4] = {row, row + CN, row + static_cast<int64_t>(stride),
                                        row + static_cast<int64_t>(stride) + CN};
                if (!kBilinear) {
                    // Bit 9 is the half-pixel bit: 2576 >> 9 is 5, which is odd, so column 3 is
                    // taken. Row bit times 2 plus column bit follows the order of has and off.
                    const int pick = static_cast<int>(((Y >> 9) & 1) * 2 + ((X >> 9) & 1));
                    if (inside || has[pick]) {
                        std::memcpy(out, image + off[pick], CN);
                    }
                    continue;
                }
                const int16_t* wt = cells + ((((Y >> 5) & 31) * kTabSize) + ((X >> 5) & 31)) * 4;
                for (int k = 0; k < CN; ++k) {
                    int sum = 0;
                    if (inside) {
                        sum = wt[0] * image[off[0] + k] + wt[1] * image[off[1] + k] + wt[2] * image[off[2] + k] +
                              wt[3] * image[off[3] + k] + 16384;
                    } else {
                        // Missing neighbours blend the border value; the running
                        // sum is truncated after every term.
                        for (int n = 0; n < 4; ++n) {
                            const float v = has[n] ? static_cast<float>(image[off[n] + k]) : border_val;
                            sum = TruncToInt(static_cast<float>(sum) + static_cast<float>(wt[n]) * v);
                        }
                        // Widened before the rounding half is added, because a large border_val
                        // can leave the sum at the int limit.
                        sum = static_cast<int>(std::min<int64_t>(int64_t(sum) + 16384, 2147483647));
                    }
                    // Weights are scaled by 32768, hence the shift by 15. The clamp is needed for
                    // border values outside 0 to 255.
                    out[k] = static_cast<uint8_t>(std::min(std::max(sum >> 15, 0), 255));
                }
            }
        }
    }
}

typedef void (*WarpEntry)(const uint8_t*, int, int, int, uint8_t*, int, int, const float (*)[3], float);

void WarpYUV420sp(WarpEntry luma, WarpEntry chroma, const uint8_t* src, int batch, int src_w, int src_h,
                  uint8_t* dst, int w, int h, const float (*transform)[3], float border_val) {
    const size_t src_image = static_cast<size_t>(src_w) * src_h * 3 / 2;
    const size_t dst_image = static_cast<size_t>(w) * h * 3 / 2;
    for (int b = 0; b < batch; ++b, src += src_image, dst += dst_image) {
        // The batch is 1 because WarpImpl steps between images by one plane, while here chroma
        // follows each luma plane. A 4x4 image takes 24 bytes: 16 of luma, then 2x2 chroma pairs.
        luma(src, 1, src_w, src_h, dst, w, h, transform, border_val);
        chroma(src + static_cast<size_t>(src_w) * src_h, 1, src_w / 2, src_h / 2, dst + static_cast<size_t>(w) * h,
               w / 2, h / 2, transform, border_val);
    }
}

}  // namespace

const int16_t* WarpAffineInterTable() {
    // A function-local static: built once, before any reader sees it.
    static const std::vector<int16_t> table = [] {
        float tab[2 * kTabSize];
        InitInterTab1D(tab, kTabSize);
        std::vector<int16_t> cells(kTabSize * kTabSize * 4);
        for (int i = 0; i < kTabSize; ++i) {
            for (int j = 0; j < kTabSize; ++j) {
                int16_t* c = &cells[(i * kTabSize + j) * 4];
                // The cell order is this row then the next, and within a row this column then the
                // next; WarpImpl relies on it when pairing weights with off.
                c[0] = RoundToShort(tab[2 * i] * tab[2 * j] * 32768.0f);
                c[1] = RoundToShort(tab[2 * i] * tab[2 * j + 1] * 32768.0f);
                c[2] = RoundToShort(tab[2 * i + 1] * tab[2 * j] * 32768.0f);
                c[3] = RoundToShort(tab[2 * i + 1] * tab[2 * j + 1] * 32768.0f);
            }
        }
        return cells;
    }();
    return table.data();
}

#define KRN_ARM_WARP_ENTRY(name, cn, bilinear)                                                                  \
    void name(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h,                 \
              const float (*transform)[3], float border_val) {                                                  \
        WarpImpl<cn, bilinear>(src, batch, src_w, src_h, dst, w, h, transform, border_val);                     \
    }
KRN_ARM_WARP_ENTRY(WarpAffineBilinearC1, 1, true)
KRN_ARM_WARP_ENTRY(WarpAffineBilinearC2, 2, true)
KRN_ARM_WARP_ENTRY(WarpAffineBilinearC3, 3, true)
KRN_ARM_WARP_ENTRY(WarpAffineBilinearC4, 4, true)
KRN_ARM_WARP_ENTRY(WarpAffineNearestC1, 1, false)
KRN_ARM_WARP_ENTRY(WarpAffineNearestC2, 2, false)
KRN_ARM_WARP_ENTRY(WarpAffineNearestC3, 3, false)
KRN_ARM_WARP_ENTRY(WarpAffineNearestC4, 4, false)
#undef KRN_ARM_WARP_ENTRY

void WarpAffineBilinearYUV420sp(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h,
                                const float (*transform)[3], float border_val) {
    WarpYUV420sp(WarpAffineBilinearC1, WarpAffineBilinearC2, src, batch, src_w, src_h, dst, w, h, transform,
                 border_val);
}

void WarpAffineNearestYUV420sp(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h,
                               const float (*transform)[3], float border_val) {
    WarpYUV420sp(WarpAffineNearestC1, WarpAffineNearestC2, src, batch, src_w, src_h, dst, w, h, transform,
                 border_val);
}

}  // namespace krni
