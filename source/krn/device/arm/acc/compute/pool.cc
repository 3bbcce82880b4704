/*
 * Reduces windows of one four-lane channel block to their maximum or average, one Float4 per
 * pixel. Max pooling splits the output into a centre rectangle, read with no bounds tests, and
 * surrounding bands whose windows are clipped first; average pooling clips every window. Both
 * planes are densely packed, so pixel (y, x) starts at element (y * width + x) * 4. src and dst
 * must not overlap, since outputs are stored while later windows still have to be read.
 */
#include "krn/device/arm/acc/compute/pool.h"

#include <algorithm>

#include "krn/device/arm/acc/KRNVector.h"
#include "krn/utils/bfp16.h"
#include "krn/utils/nan_rule.h"

namespace krni {

namespace {

// A NaN in the window makes the maximum NaN.
inline Float4 PoolMax(const Float4& m, const Float4& v) {
    return Float4::max_keep_nan(v, m);
}

}  // namespace

// Clipping keeps every read inside the plane, so this handles any rectangle of the output; an
// empty range writes nothing.
template <typename T>
void MaxPoolingCorner(const T* src, long iw, long ih, T* dst, long ow, long kw, long kh, long sw, long sh, long pad_w,
                      long pad_h, long ox_begin, long ox_end, long oy_begin, long oy_end) {
    for (long oy = oy_begin; oy < oy_end; ++oy) {
        for (long ox = ox_begin; ox < ox_end; ++ox) {
            const PoolWindow w = ClipPoolWindow(oy, ox, iw, ih, kw, kh, sw, sh, pad_w, pad_h);
            // A window wholly in the padding gives 0, as on every device.
            Float4 m = w.count() > 0 ? Float4(kMaxStart) : Float4(0.0f);
            for (long ky = w.y0; ky < w.y1; ++ky) {
                for (long kx = w.x0; kx < w.x1; ++kx) {
                    // ky starts at -sy when the window begins above the plane, so the row index
                    // cannot go negative: with oy = 0 and pad_h = 1, sy is -1, y0 is 1 and the
                    // first row read is 0.
                    m = PoolMax(m, Float4::load(src + ((w.sy + ky) * iw + w.sx + kx) * 4));
                }
            }
            Float4::save(dst + (oy * ow + ox) * 4, m);
        }
    }
}

template <typename T>
void MaxPoolingCenter3x3s2(const T* src, long iw, long ih, T* dst, long ow, long oh, long pad_w, long pad_h, long l,
                           long r, long t, long b) {
    for (long oy = t; oy < b; ++oy) {
        // Nothing is clipped here, so the caller must choose l, r, t and b to keep all nine pixels
        // inside: with iw = 7 and pad_w = 1, ox = 2 reads columns 3 to 5, while ox = 3 would reach
        // column 7 and belongs to a border band.
        const T* row0 = src + (oy * 2 - pad_h) * iw * 4;
        const T* row1 = row0 + iw * 4;
        const T* row2 = row1 + iw * 4;
        for (long ox = l; ox < r; ++ox) {
            const long sx = (ox * 2 - pad_w) * 4;
            Float4 m(kMaxStart);
            m = PoolMax(m, Float4::load(row0 + sx));
            m = PoolMax(m, Float4::load(row0 + sx + 4));
            m = PoolMax(m, Float4::load(row0 + sx + 8));
            m = PoolMax(m, Float4::load(row1 + sx));
            m = PoolMax(m, Float4::load(row1 + sx + 4));
            m = PoolMax(m, Float4::load(row1 + sx + 8));
            m = PoolMax(m, Float4::load(row2 + sx));
            m = PoolMax(m, Float4::load(row2 + sx + 4));
            m = PoolMax(m, Float4::load(row2 + sx + 8));
            Float4::save(dst + (oy * ow + ox) * 4, m);
        }
    }
}

template <typename T>
void MaxPooling(const T* src, long iw, long ih, T* dst, long ow, long oh, long kw, long kh, long sw, long sh,
                long pad_w, long pad_h, long l, long r, long t, long b) {
    // A rectangle reaching past the output is cut to it, so the bands never
    // write outside the plane.
    l = std::min(std::max(l, 0L), ow);
    r = std::min(std::max(r, 0L), ow);
    t = std::min(std::max(t, 0L), oh);
    b = std::min(std::max(b, 0L), oh);
    // The top and bottom bands span the full width and the side bands only rows t to b, so with l
    // <= r and t <= b each output is written once. If l exceeds r, the centre is empty and the
    // side bands overlap, storing the same values twice.
    MaxPoolingCorner(src, iw, ih, dst, ow, kw, kh, sw, sh, pad_w, pad_h, 0, ow, 0, t);
    if (kw == 3 && kh == 3 && sw == 2 && sh == 2) {
        MaxPoolingCenter3x3s2(src, iw, ih, dst, ow, oh, pad_w, pad_h, l, r, t, b);
    } else {
        for (long oy = t; oy < b; ++oy) {
            for (long ox = l; ox < r; ++ox) {
                const T* s = src + ((oy * sh - pad_h) * iw + ox * sw - pad_w) * 4;
                Float4 m(kMaxStart);
                for (long ky = 0; ky < kh; ++ky) {
                    for (long kx = 0; kx < kw; ++kx) m = PoolMax(m, Float4::load(s + (ky * iw + kx) * 4));
                }
                Float4::save(dst + (oy * ow + ox) * 4, m);
            }
        }
    }
    MaxPoolingCorner(src, iw, ih, dst, ow, kw, kh, sw, sh, pad_w, pad_h, 0, ow, b, oh);
    MaxPoolingCorner(src, iw, ih, dst, ow, kw, kh, sw, sh, pad_w, pad_h, 0, l, t, b);
    MaxPoolingCorner(src, iw, ih, dst, ow, kw, kh, sw, sh, pad_w, pad_h, r, ow, t, b);
}

template <typename T>
void AvgPooling(const T* src, long iw, long ih, T* dst, long ow, long oh, long kw, long kh, long sw, long sh,
                long pad_w, long pad_h) {
    for (long oy = 0; oy < oh; ++oy) {
        for (long ox = 0; ox < ow; ++ox) {
            const PoolWindow w = ClipPoolWindow(oy, ox, iw, ih, kw, kh, sw, sh, pad_w, pad_h);
            // Padding is left out of the divisor: a 3x3 window at the top-left corner with padding
            // 1 covers 2x2 pixels of a larger plane, giving a factor of 0.25.
            const long count = w.count();
            Float4 sum;
            for (long ky = w.y0; ky < w.y1; ++ky) {
                for (long kx = w.x0; kx < w.x1; ++kx) sum += Float4::load(src + ((w.sy + ky) * iw + w.sx + kx) * 4);
            }
            // An empty window stores 0 rather than 0 * infinity.
            const float f = count > 0 ? static_cast<float>(1.0 / static_cast<double>(count)) : 0.0f;
            Float4::save(dst + (oy * ow + ox) * 4, sum * Float4(f));
        }
    }
}

// The template bodies live in this source file, so other files can link only against the element
// types instantiated below; a further type needs its own line.
#define KRN_ARM_POOL(T)                                                                                               \
    template void MaxPooling<T>(const T*, long, long, T*, long, long, long, long, long, long, long, long, long, long, \
                                long, long);                                                                          \
    template void MaxPoolingCorner<T>(const T*, long, long, T*, long, long, long, long, long, long, long, long, long, \
                                      long, long);                                                                    \
    template void MaxPoolingCenter3x3s2<T>(const T*, long, long, T*, long, long, long, long, long, long, long, long); \
    template void AvgPooling<T>(const T*, long, long, T*, long, long, long, long, long, long, long, long);

KRN_ARM_POOL(float)
KRN_ARM_POOL(bfp16_struct)
#undef KRN_ARM_POOL

}  // namespace krni
