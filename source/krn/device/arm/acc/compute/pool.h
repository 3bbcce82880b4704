#ifndef KRN_DEVICE_ARM_ACC_COMPUTE_POOL_H_
#define KRN_DEVICE_ARM_ACC_COMPUTE_POOL_H_

// Two-dimensional pooling over one NC4HW4 channel block (four lanes) of an
// ih x iw plane into oh x ow, T = float or bfp16_struct (computed in float,
// truncated on store). The window of output (oy, ox) starts at input
// (sh*oy - pad_h, sw*ox - pad_w) and is clipped to the plane.

namespace krni {

// The clipped window of one output: input start (sy, sx) and the kernel rows
// [y0, y1) and columns [x0, x1) that fall inside the plane (empty when the
// window lies wholly in the padding).
struct PoolWindow {
    long sy, sx, y0, y1, x0, x1;
    long count() const { return (y1 > y0 && x1 > x0) ? (y1 - y0) * (x1 - x0) : 0; }
};

inline PoolWindow ClipPoolWindow(long oy, long ox, long iw, long ih, long kw, long kh, long sw, long sh, long pad_w,
                                 long pad_h) {
    PoolWindow w;
    w.sy = oy * sh - pad_h;
    w.sx = ox * sw - pad_w;
    w.y0 = w.sy < 0 ? -w.sy : 0;
    w.y1 = kh < ih - w.sy ? kh : ih - w.sy;
    w.x0 = w.sx < 0 ? -w.sx : 0;
    w.x1 = kw < iw - w.sx ? kw : iw - w.sx;
    return w;
}

// Borders through MaxPoolingCorner, the centre [l, r) x [t, b) (output
// columns x rows, every window inside the input) without bounds tests. A
// maximum starts at -3.4028235e38; a window wholly in the padding gives 0 and
// a NaN in the window gives NaN.
template <typename T>
void MaxPooling(const T* src, long iw, long ih, T* dst, long ow, long oh, long kw, long kh, long sw, long sh,
                long pad_w, long pad_h, long l, long r, long t, long b);

// Clipped windows of outputs [ox_begin, ox_end) x [oy_begin, oy_end).
template <typename T>
void MaxPoolingCorner(const T* src, long iw, long ih, T* dst, long ow, long kw, long kh, long sw, long sh, long pad_w,
                      long pad_h, long ox_begin, long ox_end, long oy_begin, long oy_end);

// 3x3 stride-2 centre: reads rows sy..sy+2 and columns sx..sx+2 unchecked.
template <typename T>
void MaxPoolingCenter3x3s2(const T* src, long iw, long ih, T* dst, long ow, long oh, long pad_w, long pad_h, long l,
                           long r, long t, long b);

// Sum of the clipped window (rows outer, columns inner) times
// float(1.0 / count) in double; a window wholly in the padding gives 0.
template <typename T>
void AvgPooling(const T* src, long iw, long ih, T* dst, long ow, long oh, long kw, long kh, long sw, long sh,
                long pad_w, long pad_h);

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_COMPUTE_POOL_H_
