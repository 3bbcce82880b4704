/*
 * Copies and resizes 8-bit images in plain memory, with interleaved channels or as a luma plane
 * followed by chroma pairs. A bilinear resize builds one table of source positions and weights per
 * axis, blends the needed source rows horizontally into 16-bit buffers and mixes two of these into
 * an output row; an exact halving skips the buffers and averages 2 x 2 blocks. A nearest resize
 * builds position and mask tables and copies whole pixels. The public resize functions fix the
 * channel count and pass tightly packed strides to the templates; two-plane images run them once
 * per plane.
 */
#include "krn/device/arm/arm_mat_util.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "krn/utils/mat_converter_utils.h"

namespace krni {

// The row offset is computed in size_t because y * stride can pass the int range: row 60000 at
// stride 40000 starts at byte 2400000000. Strides may exceed width; the bytes between rows are
// then left as they were.
void MatMemcpy2D(const uint8_t* src, uint8_t* dst, int width, int height, int src_stride, int dst_stride) {
    for (int y = 0; y < height; ++y) {
        std::memcpy(dst + static_cast<size_t>(y) * dst_stride, src + static_cast<size_t>(y) * src_stride, width);
    }
}

// The top and bottom bands are sized by dst_stride, while the image rows advance dst by left +
// width + right. If the two differ, the bottom band lands in the wrong place: width 4 with left 1
// and right 3 needs a stride of 8.
void MatMemcpy2DWithPadding(const uint8_t* src, uint8_t* dst, int width, int height, int src_stride,
                            int dst_stride, int top, int bottom, int left, int right, uint8_t pad) {
    std::memset(dst, pad, static_cast<size_t>(top) * dst_stride);
    dst += static_cast<size_t>(top) * dst_stride;
    for (int y = 0; y < height; ++y, src += src_stride) {
        std::memset(dst, pad, left);
        std::memcpy(dst + left, src, width);
        std::memset(dst + left + width, pad, right);
        dst += left + width + right;
    }
    std::memset(dst, pad, static_cast<size_t>(bottom) * dst_stride);
}

namespace {

// Per destination index along one axis: the first source sample (times the
// channel count for columns) and the two 11-bit weights. A source of length
// 1 maps to index -1 with weight 0 there: clamp it to 0 (its partner is 0 too).
struct BilinearAxis {
    // dst_len is a divisor here, so ResizeBilinearImpl returns on an empty destination before it
    // builds a table. The weights of index i sit at 2 i (lower sample) and 2 i + 1 (upper sample).
    BilinearAxis(int src_len, int dst_len, int channels) : offset(dst_len), weight(2 * static_cast<size_t>(dst_len)) {
        CalculatePositionAndRatio(dst_len, static_cast<double>(src_len) / dst_len, src_len, channels, offset.data(),
                                  weight.data());
    }
    std::vector<int> offset;
    std::vector<short> weight;
};

// Destination pixel x of one source row through the horizontal pass: 16-bit
// values (sum >> 4).
template <int CN>
inline void HorizontalPixel(const uint8_t* row, const BilinearAxis& columns, int x, short* out) {
    const int sx = columns.offset[x];
    const int a0 = columns.weight[2 * x];
    const int a1 = columns.weight[2 * x + 1];
    // Only the left neighbour needs the clamp: for a one-pixel source sx is -CN, so s1 already
    // points at the start of the row.
    const uint8_t* s0 = row + std::max(sx, 0);
    const uint8_t* s1 = row + sx + CN;
    for (int k = 0; k < CN; ++k) {
        // Weights summing to 2048 keep the result within 16 bits: 255 * 2048 >> 4 is 32640.
        // Samples 100 and 200 with weights 1024 each give 307200 >> 4 = 19200, which is their mean
        // 150 times 128.
        out[x * CN + k] = static_cast<short>((s0[k] * a0 + s1[k] * a1) >> 4);
    }
}

template <int CN>
void HorizontalPass(const uint8_t* row, const BilinearAxis& columns, int w, short* out) {
    for (int x = 0; x < w; ++x) HorizontalPixel<CN>(row, columns, x, out);
}

typedef short Short8 __attribute__((vector_size(16)));
typedef uint8_t Byte16 __attribute__((vector_size(16)));
typedef uint8_t Byte8 __attribute__((vector_size(8)));
typedef int64_t Long2 __attribute__((vector_size(16)));

// The eight bytes at p as 16-bit lanes, interleaved with zeros in registers.
inline Short8 EightBytes(const uint8_t* p) {
    // memcpy accepts a pointer of any alignment and reads exactly eight bytes, so the last pair of
    // neighbours in a row is loaded without touching what follows it.
    int64_t bytes;
    std::memcpy(&bytes, p, sizeof(bytes));
    const Long2 packed = {bytes, 0};
    const Byte16 zero = {};
    // Each source byte becomes the low half of a lane and a zero the high half, which relies on
    // little-endian lanes. The lanes are signed, but the values stay in 0 to 255.
    return reinterpret_cast<Short8>(__builtin_shufflevector(reinterpret_cast<Byte16>(packed), zero, 0, 16, 1, 17, 2,
                                                            18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
}

// The four-channel horizontal pass in 16-bit lanes: a pixel's two
// neighbours are eight adjacent bytes. Each weight a = 16 q + r is split so
// that no lane passes 2^15, and q-products + (r-products >> 4) equals
// (s0 a0 + s1 a1) >> 4 exactly for weights in [0, 2049]; others (and the
// clamped first column of a one-pixel source) take the scalar form.
class HorizontalPassC4 {
public:
    explicit HorizontalPassC4(const BilinearAxis& columns) : columns_(columns) {
        const size_t w = columns.offset.size();
        quotient_.resize(w);
        remainder_.resize(w);
        vector_.resize(w);
        for (size_t x = 0; x < w; ++x) {
            const int a0 = columns.weight[2 * x];
            const int a1 = columns.weight[2 * x + 1];
            // With a sum of at most 2049 the quotients add up to at most 128, so a lane reaches at
            // most 255 * 128 = 32640; the remainders reach at most 255 * 30 = 7650. A negative
            // offset would make the eight-byte load start before the row.
            vector_[x] = columns.offset[x] >= 0 && a0 >= 0 && a1 >= 0 && a0 + a1 <= 2049;
            const short q0 = static_cast<short>(a0 >> 4), q1 = static_cast<short>(a1 >> 4);
            const short r0 = static_cast<short>(a0 & 15), r1 = static_cast<short>(a1 & 15);
            // Lanes 0 to 3 weight the left neighbour's four channels and lanes 4 to 7 the right
            // neighbour's, matching the byte order EightBytes loads.
            quotient_[x] = Short8{q0, q0, q0, q0, q1, q1, q1, q1};
            remainder_[x] = Short8{r0, r0, r0, r0, r1, r1, r1, r1};
        }
    }

    // Two pixels a step, so that every store is a whole 16-byte register.
    void operator()(const uint8_t* row, int w, short* out) const {
        int x = 0;
        for (; x + 1 < w; x += 2) {
            // One unsuitable pixel sends its whole pair through the scalar form, which keeps x in
            // steps of two and the results identical.
            if (!vector_[x] || !vector_[x + 1]) {
                HorizontalPixel<4>(row, columns_, x, out);
                HorizontalPixel<4>(row, columns_, x + 1, out);
                continue;
            }
            const Short8 v0 = EightBytes(row + columns_.offset[x]);
            const Short8 v1 = EightBytes(row + columns_.offset[x + 1]);
            const Short8 h0 = v0 * quotient_[x], h1 = v1 * quotient_[x + 1];
            const Short8 l0 = v0 * remainder_[x], l1 = v1 * remainder_[x + 1];
            // The first shuffle gathers the left-neighbour products of both pixels and the second
            // the right-neighbour products, so the addition yields two finished pixels side by
            // side.
            const Short8 high = __builtin_shufflevector(h0, h1, 0, 1, 2, 3, 8, 9, 10, 11) +
                                __builtin_shufflevector(h0, h1, 4, 5, 6, 7, 12, 13, 14, 15);
            const Short8 low = __builtin_shufflevector(l0, l1, 0, 1, 2, 3, 8, 9, 10, 11) +
                               __builtin_shufflevector(l0, l1, 4, 5, 6, 7, 12, 13, 14, 15);
            // Samples 100 and 200 with weights 1000 and 1048 split into quotients 62 and 65 and
            // remainders 8 and 8: high is 19200, low is 2400, and 19200 + 150 = 19350 equals
            // 309600 >> 4.
            const Short8 sum = high + (low >> 4);
            std::memcpy(out + 4 * x, &sum, sizeof(sum));
        }
        if (x < w) HorizontalPixel<4>(row, columns_, x, out);
    }

private:
    // Held by reference, so the axis table must outlive the pass; ResizeBilinearImpl declares it
    // first.
    const BilinearAxis& columns_;
    std::vector<Short8> quotient_, remainder_;
    std::vector<char> vector_;
};

// The pass of a channel count: the vector form for four channels.
template <int CN>
struct RowPass {
    explicit RowPass(const BilinearAxis& columns) : columns_(columns) {}
    void operator()(const uint8_t* row, int w, short* out) const { HorizontalPass<CN>(row, columns_, w, out); }
    const BilinearAxis& columns_;
};
template <>
struct RowPass<4> : HorizontalPassC4 {
    using HorizontalPassC4::HorizontalPassC4;
};

// Whether an axis table makes every destination sample sit halfway between
// source samples 2i and 2i + 1 (a source exactly twice as long).
bool Halves(const BilinearAxis& axis, int channels) {
    // The table itself is checked rather than the lengths, because HalveRows is exact only for
    // these offsets and weights. Halving a row of 8 three-channel pixels needs offsets 0, 6, 12
    // and 18.
    for (size_t i = 0; i < axis.offset.size(); ++i) {
        if (axis.offset[i] != 2 * static_cast<int>(i) * channels || axis.weight[2 * i] != 1024 ||
            axis.weight[2 * i + 1] != 1024) {
            return false;
        }
    }
    return true;
}

// One destination row of a halving resize. With both weights 1024 the
// fixed-point passes reduce exactly: the first gives (s0 + s1) 64, the second
// s0 + s1 per row, so a sample is (sum of its 2 x 2 block + 2) >> 2.
template <int CN>
void HalveRows(const uint8_t* row0, const uint8_t* row1, int w, uint8_t* out) {
    int x = 0;
    if constexpr (CN == 4) {
        for (; x + 1 < w; x += 2) {
            // a sums source pixels 2x and 2x + 1 over both rows, and b the next two, so each holds
            // one destination pixel still split into its left and right halves.
            const Short8 a = EightBytes(row0 + 8 * x) + EightBytes(row1 + 8 * x);
            const Short8 b = EightBytes(row0 + 8 * x + 8) + EightBytes(row1 + 8 * x + 8);
            const Short8 sum = __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11) +
                               __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15);
            // The sum with rounding is at most 4 * 255 + 2 = 1022, and the mean at most 255, so
            // neither the lanes nor the narrowing lose anything. A block of 10, 11, 12 and 14
            // gives 49 >> 2 = 12.
            const Short8 mean = (sum + 2) >> 2;
            const Byte8 bytes = __builtin_convertvector(mean, Byte8);
            std::memcpy(out + 4 * x, &bytes, sizeof(bytes));
        }
    }
    for (; x < w; ++x) {
        for (int k = 0; k < CN; ++k) {
            const int i = 2 * x * CN + k;
            out[x * CN + k] = static_cast<uint8_t>((row0[i] + row0[i + CN] + row1[i] + row1[i + CN] + 2) >> 2);
        }
    }
}

template <int CN>
void ResizeBilinearImpl(const uint8_t* src, int batch, int src_w, int src_h, int src_stride, uint8_t* dst, int w,
                        int h, int dst_stride) {
    if (w <= 0 || h <= 0) {
        return;
    }
    const BilinearAxis columns(src_w, w, CN);
    const BilinearAxis rows(src_h, h, 1);
    // Both axes must halve, since the shortcut replaces the horizontal and the vertical pass
    // together.
    if (Halves(columns, CN) && Halves(rows, 1)) {
        for (int b = 0; b < batch; ++b) {
            const uint8_t* image = src + static_cast<size_t>(b) * src_h * src_stride;
            for (int y = 0; y < h; ++y) {
                const uint8_t* row0 = image + static_cast<size_t>(2 * y) * src_stride;
                HalveRows<CN>(row0, row0 + src_stride, w, dst + (static_cast<size_t>(b) * h + y) * dst_stride);
            }
        }
        return;
    }
    const RowPass<CN> pass(columns);
    std::vector<short> buffer0(static_cast<size_t>(w) * CN), buffer1(static_cast<size_t>(w) * CN);
    for (int b = 0; b < batch; ++b) {
        const uint8_t* image = src + static_cast<size_t>(b) * src_h * src_stride;
        short* r0 = buffer0.data();
        short* r1 = buffer1.data();
        // No row is buffered at the start of an image. The value must be -2: with -1, a first sy
        // of 0 would look like the next row and r0 would never be filled.
        int last_sy = -2;
        for (int y = 0; y < h; ++y) {
            const int sy = rows.offset[y];
            // Moving down one row turns the old lower row into the upper one, so only one new row
            // is computed; an unchanged sy reuses both. A one-row source also enters here with sy
            // = -1, leaving r0 without a row of this image, which its weight of 0 hides.
            if (sy == last_sy + 1) {
                std::swap(r0, r1);
                pass(image + static_cast<size_t>(sy + 1) * src_stride, w, r1);
            } else if (sy != last_sy) {
                pass(image + static_cast<size_t>(std::max(sy, 0)) * src_stride, w, r0);
                pass(image + static_cast<size_t>(sy + 1) * src_stride, w, r1);
            }
            last_sy = sy;
            const int b0 = rows.weight[2 * y];
            const int b1 = rows.weight[2 * y + 1];
            uint8_t* out = dst + (static_cast<size_t>(b) * h + y) * dst_stride;
            for (int i = 0; i < w * CN; ++i) {
                // Two rows at 19200 with weights 1024 each contribute 300, and (600 + 2) >> 2
                // gives 150. Each product is shifted on its own before the sum, so merging the
                // shifts would change some results.
                out[i] = static_cast<uint8_t>((((r0[i] * b0) >> 16) + ((r1[i] * b1) >> 16) + 2) >> 2);
            }
        }
    }
}

template <int CN>
void ResizeNearestImpl(const uint8_t* src, int batch, int src_w, int src_h, int src_stride, uint8_t* dst, int w,
                       int h, int dst_stride) {
    if (w <= 0 || h <= 0) {
        return;
    }
    std::vector<int> xofs(w), yofs(h);
    std::vector<unsigned char> xmask(w), ymask(h);
    CalculatePositionAndMask(w, static_cast<double>(src_w) / w, src_w, CN, xofs.data(), xmask.data());
    CalculatePositionAndMask(h, static_cast<double>(src_h) / h, src_h, 1, yofs.data(), ymask.data());
    for (int b = 0; b < batch; ++b) {
        const uint8_t* image = src + static_cast<size_t>(b) * src_h * src_stride;
        for (int y = 0; y < h; ++y) {
            // A set mask keeps the tabled position and a clear one takes the next sample; columns
            // follow the same rule, with offsets already multiplied by the channel count.
            const uint8_t* row = image + static_cast<size_t>(yofs[y] + (ymask[y] ? 0 : 1)) * src_stride;
            uint8_t* out = dst + (static_cast<size_t>(b) * h + y) * dst_stride;
            for (int x = 0; x < w; ++x) {
                std::memcpy(out + x * CN, row + xofs[x] + (xmask[x] ? 0 : CN), CN);
            }
        }
    }
}

typedef void (*ResizeImpl)(const uint8_t*, int, int, int, int, uint8_t*, int, int, int);

// Luma plane with the 1-channel kernel, chroma pairs with the 2-channel one.
void ResizeYUV420sp(ResizeImpl luma, ResizeImpl chroma, const uint8_t* src, int batch, int src_w, int src_h,
                    uint8_t* dst, int w, int h) {
    // A 4 x 2 image takes 12 bytes: 8 of luma and 4 of chroma.
    const size_t src_image = static_cast<size_t>(src_w) * src_h * 3 / 2;
    const size_t dst_image = static_cast<size_t>(w) * h * 3 / 2;
    for (int b = 0; b < batch; ++b, src += src_image, dst += dst_image) {
        // The batch is walked here with a count of 1 per call, because a kernel's own batch step
        // of height * stride would land on the chroma plane instead of the next image's luma.
        luma(src, 1, src_w, src_h, src_w, dst, w, h, w);
        chroma(src + static_cast<size_t>(src_w) * src_h, 1, src_w / 2, src_h / 2, src_w / 2 * 2,
               dst + static_cast<size_t>(w) * h, w / 2, h / 2, w / 2 * 2);
    }
}

}  // namespace

#define KRN_ARM_RESIZE_ENTRY(name, impl, cn)                                                       \
    void name(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h) { \
        impl<cn>(src, batch, src_w, src_h, src_w * cn, dst, w, h, w * cn);                       \
    }
KRN_ARM_RESIZE_ENTRY(ResizeBilinearC1, ResizeBilinearImpl, 1)
KRN_ARM_RESIZE_ENTRY(ResizeBilinearC2, ResizeBilinearImpl, 2)
KRN_ARM_RESIZE_ENTRY(ResizeBilinearC3, ResizeBilinearImpl, 3)
KRN_ARM_RESIZE_ENTRY(ResizeBilinearC4, ResizeBilinearImpl, 4)
KRN_ARM_RESIZE_ENTRY(ResizeNearestC1, ResizeNearestImpl, 1)
KRN_ARM_RESIZE_ENTRY(ResizeNearestC2, ResizeNearestImpl, 2)
KRN_ARM_RESIZE_ENTRY(ResizeNearestC3, ResizeNearestImpl, 3)
KRN_ARM_RESIZE_ENTRY(ResizeNearestC4, ResizeNearestImpl, 4)
#undef KRN_ARM_RESIZE_ENTRY

void ResizeBilinearYUV420sp(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h) {
    ResizeYUV420sp(ResizeBilinearImpl<1>, ResizeBilinearImpl<2>, src, batch, src_w, src_h, dst, w, h);
}

void ResizeNearestYUV420sp(const uint8_t* src, int batch, int src_w, int src_h, uint8_t* dst, int w, int h) {
    ResizeYUV420sp(ResizeNearestImpl<1>, ResizeNearestImpl<2>, src, batch, src_w, src_h, dst, w, h);
}

}  // namespace krni
