/*
 * Plain-loop pooling over planar data, where each output cell clips its window to the input, folds
 * the cells it covers into a running maximum or sum, and converts that to the output type. The 2D
 * and 3D forms share the helpers at the top, picked by accumulator type: float for float and
 * bfp16_struct, int for int8_t. Pool type 0 gives the maximum and other values the average, while
 * the adaptive form only averages and derives its windows from the ratio of input to output size.
 * No state is kept between calls, and the caller supplies an output buffer laid out by
 * dims_output.
 */
#include <algorithm>
#include <cmath>

#include "krn/utils/naive_compute/naive_compute.h"
#include "krn/utils/nan_rule.h"

namespace krni {

namespace {

// Maximum pooling starts here; int8 deliberately starts at -127, so the
// smallest int8 maximum is -127.
template <typename Tacc>
Tacc MaxPoolStart();
template <>
float MaxPoolStart<float>() {
    // This is the identity of max, so a window of nothing but -inf keeps -inf as its maximum.
    return kMaxStart;
}
template <>
int MaxPoolStart<int>() {
    return -127;
}

// A NaN in a float window makes its maximum NaN.
inline float PoolMax(float running, float e) {
    return KeepNanMax(running, e);
}
inline int PoolMax(int running, int e) {
    return std::max(running, e);
}

// Average of `count` window cells; an empty window gives 0 (no division by zero).
inline float PoolAverage(float sum, int count) {
    return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}
inline int PoolAverage(int sum, int count) {
    // Integer division truncates towards zero: a sum of -7 over 2 cells gives -3, not -4.
    return count > 0 ? sum / count : 0;
}

// Turns a finished accumulator into an output cell. `count` must be the number of cells actually
// folded in, since it is both the divisor and the sign of an empty window.
template <typename T, typename Tacc>
T PoolResult(Tacc running, int count, int pool_type) {
    if (pool_type == 0) {
        // With no cell read, `running` still holds its start value (-inf or -127), so 0 is written
        // in its place.
        return static_cast<T>(count > 0 ? running : Tacc(0));
    }
    // An average lies between the smallest and largest cell, so an int8 result fits the cast back
    // from int.
    return static_cast<T>(PoolAverage(running, count));
}

}  // namespace

// Pools each plane on its own; batch and channel are folded into one plane index. The plane count
// comes from dims_output, so the input must hold at least that many planes.
template <typename T, typename Tacc>
void NaivePooling(const T* input, T* output, DimsVector dims_input, DimsVector dims_output, int stride_y, int stride_x,
                  int kernel_y, int kernel_x, int pad_y, int pad_x, int pool_type) {
    const int planes = dims_output[0] * dims_output[1];
    const int height = dims_input[2], width = dims_input[3];
    const int out_h = dims_output[2], out_w = dims_output[3];

    for (int plane = 0; plane < planes; ++plane) {
        const T* in = input + static_cast<long>(plane) * height * width;
        T* out = output + static_cast<long>(plane) * out_h * out_w;
        for (int oh = 0; oh < out_h; ++oh) {
            int hstart = oh * stride_y - pad_y;
            // The end is taken from the unclipped start, so this must precede the clipping below.
            // With stride 2, kernel 3 and pad 1, row 0 starts at -1 and ends at 2, then the start
            // becomes 0: rows 0 and 1 are read. Clipping first would give an end of 3 and read a
            // row too many.
            const int hend = std::min(hstart + kernel_y, height);
            hstart = std::max(hstart, 0);
            for (int ow = 0; ow < out_w; ++ow) {
                int wstart = ow * stride_x - pad_x;
                const int wend = std::min(wstart + kernel_x, width);
                wstart = std::max(wstart, 0);

                Tacc running = pool_type == 0 ? MaxPoolStart<Tacc>() : Tacc(0);
                for (int h = hstart; h < hend; ++h) {
                    for (int w = wstart; w < wend; ++w) {
                        // Cells are widened before they are folded, so int8 sums build up in int
                        // rather than wrapping at 127.
                        const Tacc e = static_cast<Tacc>(in[h * width + w]);
                        running = pool_type == 0 ? PoolMax(running, e) : running + e;
                    }
                }
                // Only cells inside the input count, so padding does not dilute the average: a 3x3
                // window with one row and one column in the padding divides by 4. Each extent is
                // held at 0 on its own, because two negative extents would multiply to a positive
                // count.
                const int count = std::max(hend - hstart, 0) * std::max(wend - wstart, 0);
                out[oh * out_w + ow] = PoolResult<T, Tacc>(running, count, pool_type);
            }
        }
    }
}

// The 2D method with a depth axis added: the same clipping order, start values and result rule, so
// a change to one form belongs in the other too.
template <typename T, typename Tacc>
void NaivePooling3D(const T* input, T* output, DimsVector dims_input, DimsVector dims_output, int stride_d,
                    int stride_h, int stride_w, int kernel_d, int kernel_h, int kernel_w, int pad_d, int pad_h,
                    int pad_w, int pool_type) {
    const int planes = dims_output[0] * dims_output[1];
    const int depth = dims_input[2], height = dims_input[3], width = dims_input[4];
    const int out_d = dims_output[2], out_h = dims_output[3], out_w = dims_output[4];

    for (int plane = 0; plane < planes; ++plane) {
        const T* in = input + static_cast<long>(plane) * depth * height * width;
        T* out = output + static_cast<long>(plane) * out_d * out_h * out_w;
        for (int od = 0; od < out_d; ++od) {
            int dstart = od * stride_d - pad_d;
            // As in 2D, the end needs the start before it is clipped.
            const int dend = std::min(dstart + kernel_d, depth);
            dstart = std::max(dstart, 0);
            for (int oh = 0; oh < out_h; ++oh) {
                int hstart = oh * stride_h - pad_h;
                const int hend = std::min(hstart + kernel_h, height);
                hstart = std::max(hstart, 0);
                for (int ow = 0; ow < out_w; ++ow) {
                    int wstart = ow * stride_w - pad_w;
                    const int wend = std::min(wstart + kernel_w, width);
                    wstart = std::max(wstart, 0);

                    Tacc running = pool_type == 0 ? MaxPoolStart<Tacc>() : Tacc(0);
                    for (int d = dstart; d < dend; ++d) {
                        for (int h = hstart; h < hend; ++h) {
                            for (int w = wstart; w < wend; ++w) {
                                // Row-major offset within the plane: with height 3 and width 4,
                                // cell (1, 2, 3) is at (1 * 3 + 2) * 4 + 3 = 23.
                                const Tacc e = static_cast<Tacc>(in[(d * height + h) * width + w]);
                                running = pool_type == 0 ? PoolMax(running, e) : running + e;
                            }
                        }
                    }
                    // A 2x2x2 window at a corner with pad 1 on each axis keeps one cell, so its
                    // average is that cell itself.
                    const int count =
                        std::max(dend - dstart, 0) * std::max(hend - hstart, 0) * std::max(wend - wstart, 0);
                    out[(od * out_h + oh) * out_w + ow] = PoolResult<T, Tacc>(running, count, pool_type);
                }
            }
        }
    }
}

// Averages over windows that together cover the whole input, whatever the output size. For a pool
// type other than 1 it returns with the output unwritten.
template <typename T, typename Tacc>
void NaiveAdaptivePooling(const T* input, T* output, DimsVector dims_input, DimsVector dims_output, int pool_type) {
    // Only the average is provided.
    if (pool_type != 1) return;

    int planes, height, width, out_h, out_w;
    // Three dims are read as (plane, height, width); otherwise the first two are folded into the
    // plane count.
    if (dims_input.size() == 3) {
        planes = dims_input[0];
        height = dims_input[1];
        width = dims_input[2];
        out_h = dims_output[1];
        out_w = dims_output[2];
    } else {
        planes = dims_input[0] * dims_input[1];
        height = dims_input[2];
        width = dims_input[3];
        out_h = dims_output[2];
        out_w = dims_output[3];
    }

    for (int plane = 0; plane < planes; ++plane) {
        const T* in = input + static_cast<long>(plane) * height * width;
        T* out = output + static_cast<long>(plane) * out_h * out_w;
        for (int oh = 0; oh < out_h; ++oh) {
            // Rounding the start down and the end up leaves no gap between windows, though
            // neighbours may overlap: height 5 to 3 rows gives [0, 2), [1, 4) and [3, 5).
            const int hstart = static_cast<int>(floorf(static_cast<float>(height * oh) / static_cast<float>(out_h)));
            const int hend = static_cast<int>(ceilf(static_cast<float>(height * (oh + 1)) / static_cast<float>(out_h)));
            for (int ow = 0; ow < out_w; ++ow) {
                const int wstart = static_cast<int>(floorf(static_cast<float>(width * ow) / static_cast<float>(out_w)));
                const int wend =
                    static_cast<int>(ceilf(static_cast<float>(width * (ow + 1)) / static_cast<float>(out_w)));
                Tacc sum = 0;
                for (int h = hstart; h < hend; ++h) {
                    for (int w = wstart; w < wend; ++w) {
                        sum += static_cast<Tacc>(in[h * width + w]);
                    }
                }
                const int rows = hend - hstart, cols = wend - wstart;
                // An input extent of 0 makes the window empty, and the cell is then 0 rather than
                // 0 / 0.
                out[oh * out_w + ow] = rows > 0 && cols > 0
                                           ? static_cast<T>(sum / static_cast<Tacc>(rows) / static_cast<Tacc>(cols))
                                           : T(0);
            }
        }
    }
}

// The template bodies live in this source file, so other sources can link only against the type
// pairs instantiated here; a new element type needs its own lines.
template void NaivePooling<float, float>(const float*, float*, DimsVector, DimsVector, int, int, int, int, int, int,
                                         int);
template void NaivePooling<bfp16_struct, float>(const bfp16_struct*, bfp16_struct*, DimsVector, DimsVector, int, int,
                                                int, int, int, int, int);
template void NaivePooling<int8_t, int>(const int8_t*, int8_t*, DimsVector, DimsVector, int, int, int, int, int, int,
                                        int);

template void NaivePooling3D<float, float>(const float*, float*, DimsVector, DimsVector, int, int, int, int, int, int,
                                           int, int, int, int);
template void NaivePooling3D<bfp16_struct, float>(const bfp16_struct*, bfp16_struct*, DimsVector, DimsVector, int, int,
                                                  int, int, int, int, int, int, int, int);
template void NaivePooling3D<int8_t, int>(const int8_t*, int8_t*, DimsVector, DimsVector, int, int, int, int, int, int,
                                          int, int, int, int);

template void NaiveAdaptivePooling<float, float>(const float*, float*, DimsVector, DimsVector, int);

}  // namespace krni
