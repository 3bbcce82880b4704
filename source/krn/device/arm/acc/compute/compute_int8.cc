/*
 * Sums int8 products in integers, scales the sums in float and rounds them back to int8 for
 * matrix, indirect and depthwise kernels, with pooling, addition, layout conversion and weight
 * packing beside them. ComputeQ8Gemm and ComputeQ8Conv cut the output into tiles of 4 rows by 8
 * channels and both end in the N8 helpers: the biases load the accumulators, the weights add to
 * them, and the store step requantises. GemmInt8 walks four-channel blocks with another weight
 * layout but the same epilogue. DepthwiseConvI8 splits its output into clipped borders and an
 * interior that runs without bounds tests. No state is kept between calls.
 */
#include "krn/device/arm/acc/compute/compute_int8.h"

#include <algorithm>
#include <cstring>

#include "krn/device/arm/acc/compute/pool.h"
#include "krn/utils/naive_compute/float2int8.h"

namespace krni {

namespace {

// The requantisation epilogue shared by the GEMM and indirect units.
inline int8_t Requantize(int32_t acc, float scale, long relu, const int8_t* add, const float* add_scale,
                         const int8_t* relu6) {
    float v = static_cast<float>(acc) * scale;
    // Mode -1 clamps before the add row joins, so a negative add can still pull the result below
    // zero; modes 1 and 2 clamp after it. With a scaled sum of -3 and a scaled add of 5, mode -1
    // gives 5 and mode 1 gives 2.
    if (relu == -1) v = std::max(v, 0.0f);
    if (add) v = v + static_cast<float>(*add) * *add_scale;
    if (relu == 2) {
        const int8_t limit = relu6 ? *relu6 : int8_t(127);
        const int8_t q = float2int8(v);
        const int8_t out = q < limit ? q : limit;
        // The lower clamp comes last, so a negative limit also ends as 0.
        return out < 0 ? int8_t(0) : out;
    }
    if (relu == 1) return float2int8(std::max(v, 0.0f));
    return float2int8(v);
}

// The biases sit at the head of a byte-addressed block, so memcpy reads them without asking for
// int32 alignment or breaking the aliasing rules.
inline int32_t BlockBias(const int8_t* block, long j) {
    int32_t b;
    std::memcpy(&b, block + j * 4, sizeof(b));
    return b;
}

// Four rows by the eight lanes of an N8 block, starting from its biases.
inline void N8Bias(int32_t (&acc)[4][8], const int8_t* block) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 8; ++j) acc[i][j] = BlockBias(block, j);
    }
}

// Adds reduction indices [k0, k0 + kc) of four rows: each weight row of 8
// contiguous bytes serves all four input rows, and the lane loop is a plain
// multiply-add that vectorises. Lanes past the block's channel count have
// zero weights.
inline void N8Accumulate(int32_t (&acc)[4][8], const int8_t* const* rows, const int8_t* block, long kc, long k0) {
    // The 32 skipped bytes are the eight int32 biases. With k0 = 32, as for the third tap when kc
    // is 16, the weights start at byte 32 + 256 = 288.
    const int8_t* w = block + 32 + 8 * k0;
    for (long k = 0; k < kc; ++k, w += 8) {
        const int32_t a0 = rows[0][k], a1 = rows[1][k], a2 = rows[2][k], a3 = rows[3][k];
        for (int j = 0; j < 8; ++j) {
            const int32_t wj = w[j];
            acc[0][j] += a0 * wj;
            acc[1][j] += a1 * wj;
            acc[2][j] += a2 * wj;
            acc[3][j] += a3 * wj;
        }
    }
}

// The accumulators always hold a full 4 x 8 tile, and only the first mr rows and nr lanes are
// written, so edge tiles leave the output beyond them untouched. The add rows are spaced by
// output_stride like the output, and add_scale must be valid whenever add_input is given.
inline void N8Store(const int32_t (&acc)[4][8], long mr, long nr, int8_t* output, long output_stride,
                    const float* scale, long relu, const int8_t* add_input, const float* add_scale,
                    const int8_t* relu6_max) {
    for (long i = 0; i < mr; ++i) {
        for (long j = 0; j < nr; ++j) {
            const int8_t* add = add_input ? add_input + i * output_stride + j : nullptr;
            output[i * output_stride + j] = Requantize(acc[i][j], scale[j], relu, add, add ? add_scale + j : nullptr,
                                                       relu6_max ? relu6_max + j : nullptr);
        }
    }
}

}  // namespace

void GemmInt8Unit4x4(const int8_t* src, const int8_t* weight, int8_t* dst, long src_w_step, long dst_depth, long k8,
                     const float* scale, const int32_t* bias, long relu, const int8_t* add_input,
                     const float* add_scale, const int8_t* relu6_max) {
    // A chunk is 16 source bytes, that is two units of k8. With k8 = 5 there are two full chunks,
    // and the 8 bytes left over are handled after the loop.
    const long chunks = k8 / 2;
    for (long r = 0; r < 4; ++r) {
        const int8_t* s = src + r * src_w_step;
        // Per-byte partial sums, reduced once at the end: the inner loops are
        // plain element-wise multiply-adds that vectorise without shuffles.
        int32_t lanes[4][16] = {};
        for (long q = 0; q < chunks; ++q) {
            const int8_t* w = weight + q * 64;
            const int8_t* sq = s + q * 16;
            for (int j = 0; j < 4; ++j) {
                for (int b = 0; b < 16; ++b) lanes[j][b] += int32_t(sq[b]) * int32_t(w[16 * j + b]);
            }
        }
        // The last half chunk keeps the 16-byte spacing between output channels, so its weights
        // are still found at 16 * j, but only the first 8 bytes of each are used. Stopping at 8
        // also keeps the source read within k8 * 8 bytes.
        if (k8 % 2 != 0) {
            const int8_t* w = weight + chunks * 64;
            const int8_t* sq = s + chunks * 16;
            for (int j = 0; j < 4; ++j) {
                for (int b = 0; b < 8; ++b) lanes[j][b] += int32_t(sq[b]) * int32_t(w[16 * j + b]);
            }
        }
        int32_t acc[4] = {0, 0, 0, 0};
        for (int j = 0; j < 4; ++j) {
            for (int b = 0; b < 16; ++b) acc[j] += lanes[j][b];
        }
        int8_t* d = dst + r * dst_depth;
        const int8_t* add = add_input ? add_input + r * dst_depth : nullptr;
        for (int j = 0; j < 4; ++j) {
            // The bias is added once here, in integers, before the scaling. dst_depth spaces both
            // the output rows and the add rows, and four channels are written in each of the four
            // rows whatever the caller needs.
            d[j] = Requantize(bias[j] + acc[j], scale[j], relu, add ? add + j : nullptr, add ? add_scale + j : nullptr,
                              relu6_max ? relu6_max + j : nullptr);
        }
    }
}

// Fills a whole 4 x 8 tile and trims it on store, so the inner loops have fixed sizes. mr must be
// 1 to 4 and nr at most 8, the bounds of the accumulator array. There is no bias argument because
// the biases lead the weight block.
void GemmInt8UnitN8Naive(long mr, long nr, long kc, const int8_t* input, long input_stride, const int8_t* weight,
                         int8_t* output, long output_stride, const float* scale, long relu, const int8_t* add_input,
                         const float* add_scale, const int8_t* relu6_max) {
    // Rows past mr read row 0 again and are dropped.
    const int8_t* rows[4];
    for (long i = 0; i < 4; ++i) rows[i] = input + (i < mr ? i : 0) * input_stride;
    int32_t acc[4][8];
    N8Bias(acc, weight);
    N8Accumulate(acc, rows, weight, kc, 0);
    N8Store(acc, mr, nr, output, output_stride, scale, relu, add_input, add_scale, relu6_max);
}

void IndirectConvInt8UnitN8Naive(long mr, long nr, long kc, long kernel_size, const int32_t* indirection,
                                 const int8_t* weight, int8_t* output, int output_stride, const float* scale, long relu,
                                 const int8_t* add_input, const float* add_scale, const int8_t* zero,
                                 const int8_t* input, const int8_t* relu6_max) {
    // The accumulators live across all taps, so the biases are loaded once, before the loop, and
    // requantisation happens once, after it.
    int32_t acc[4][8];
    N8Bias(acc, weight);
    for (long t = 0; t < kernel_size; ++t) {
        // Rows past mr read the zero row and are dropped.
        const int8_t* rows[4];
        for (long i = 0; i < 4; ++i) {
            // Entries are grouped by tap, four rows to a group, and the stride stays 4 even when
            // mr is smaller. Entries of rows past mr are not read, so they need no valid content.
            // The zero row must have kc readable bytes, since it is summed like any other row.
            const int32_t e = i < mr ? indirection[i + 4 * t] : -1;
            rows[i] = e == -1 ? zero : input + e;
        }
        // Each tap uses its own kc weight rows of the block, so the weight offset moves on by t *
        // kc while the source rows restart at index 0.
        N8Accumulate(acc, rows, weight, kc, t * kc);
    }
    N8Store(acc, mr, nr, output, output_stride, scale, relu, add_input, add_scale, relu6_max);
}

// Turns tile coordinates into pointers, and needs mb to be a multiple of 4 and nb a multiple of 8.
// A tile of four rows owns 4 * kernel_size indirection entries, hence mb * kernel_size: with 9
// taps, mb = 4 starts at entry 36. A weight block spans 32 + 8 * k_total bytes, hence nb *
// (k_total + 4): with k_total = 144, nb = 8 starts at byte 1184. k_total must be at least
// kernel_size * kc, or the unit would read into the next block.
void ComputeQ8ConvTile(const Q8ConvContext* ctx, long mb, long nb, long mr, long nr) {
    IndirectConvInt8UnitN8Naive(mr, nr, ctx->kc, ctx->kernel_size, ctx->indirection + mb * ctx->kernel_size,
                                ctx->packed_weight + nb * (ctx->k_total + 4),
                                ctx->output + mb * ctx->output_stride + nb, ctx->output_stride, ctx->scale + nb,
                                ctx->relu, ctx->add_input ? ctx->add_input + mb * ctx->output_stride + nb : nullptr,
                                ctx->add_scale ? ctx->add_scale + nb : nullptr, ctx->zero, ctx->input,
                                ctx->relu6_max ? ctx->relu6_max + nb : nullptr);
}

void DwInt8Corner(int8_t* dst, const int8_t* src, const int8_t* weight, const int32_t* bias, const float* scale,
                  long x_begin, long y_begin, long x_end, long y_end, long pad, long stride, long kernel,
                  long dst_row_step, long src_row_step, long ih, long iw, long c4) {
    for (long y = y_begin; y < y_end; ++y) {
        const long sy = y * stride - pad;
        // fy0 is the first kernel row that falls inside the input and fh the number of rows that
        // do. With pad 1, stride 1, kernel 3 and y = 0, sy is -1, so fy0 = 1 and fh = 2 if the
        // input has at least two rows. fh can drop to zero or below when the window misses the
        // input, which is tested before any source read.
        const long fy0 = std::max(0L, -sy), fh = std::min(ih - sy, kernel) - fy0;
        for (long x = x_begin; x < x_end; ++x) {
            const long sx = x * stride - pad;
            const long fx0 = std::max(0L, -sx), fw = std::min(iw - sx, kernel) - fx0;
            int8_t* d = dst + y * dst_row_step + x * c4;
            if (fh <= 0 || fw <= 0) {
                // No input under the window: the bias alone.
                for (long c = 0; c < c4; ++c) d[c] = float2int8(static_cast<float>(bias[c]) * scale[c]);
                continue;
            }
            // The weight pointer skips the clipped taps, and the weight row step stays at the full
            // kernel width, so a narrowed window still lands on the right taps in each row.
            DepthwiseI8Unit(d, src + sy * src_row_step + (sx + fx0 + fy0 * iw) * c4, weight + (fx0 + fy0 * kernel) * c4,
                            bias, fw, fh, kernel * c4, src_row_step, c4, scale, c4);
        }
    }
}

void MaxPoolingINT8(const int8_t* src, long iw, long ih, int8_t* dst, long ow, long oh, long cs, long kw, long kh,
                    long stride_x, long stride_y, long pad_x, long pad_y) {
    for (long oy = 0; oy < oh; ++oy) {
        for (long ox = 0; ox < ow; ++ox) {
            // The window bounds are kernel positions relative to (sy, sx), which may lie in the
            // padding; adding the two gives the source pixel.
            const PoolWindow w = ClipPoolWindow(oy, ox, iw, ih, kw, kh, stride_x, stride_y, pad_x, pad_y);
            int8_t* d = dst + (oy * ow + ox) * cs;
            // A window wholly in the padding gives 0, as on every device.
            std::fill(d, d + cs, int8_t(w.count() > 0 ? -127 : 0));
            for (long fy = w.y0; fy < w.y1; ++fy) {
                for (long fx = w.x0; fx < w.x1; ++fx) {
                    const int8_t* s = src + ((w.sy + fy) * iw + w.sx + fx) * cs;
                    // Because the running maximum starts at -127, a window holding only -128 gives
                    // -127.
                    for (long c = 0; c < cs; ++c) d[c] = std::max(d[c], s[c]);
                }
            }
        }
    }
}

void AvgPoolingINT8(const int8_t* src, long iw, long ih, int8_t* dst, long ow, long oh, long cs, long kw, long kh,
                    long stride_x, long stride_y, long pad_x, long pad_y) {
    int32_t sum[64];
    for (long oy = 0; oy < oh; ++oy) {
        for (long ox = 0; ox < ow; ++ox) {
            const PoolWindow w = ClipPoolWindow(oy, ox, iw, ih, kw, kh, stride_x, stride_y, pad_x, pad_y);
            const int32_t count = static_cast<int32_t>(w.count());
            int8_t* d = dst + (oy * ow + ox) * cs;
            // 32-bit sums, in slices of 64 channels to stay on the stack.
            for (long c0 = 0; c0 < cs; c0 += 64) {
                // With 100 channels the slices are 64 and 36 wide; the window is walked again for
                // each slice.
                const long n = std::min(64L, cs - c0);
                std::fill(sum, sum + n, 0);
                for (long fy = w.y0; fy < w.y1; ++fy) {
                    for (long fx = w.x0; fx < w.x1; ++fx) {
                        const int8_t* s = src + ((w.sy + fy) * iw + w.sx + fx) * cs + c0;
                        for (long c = 0; c < n; ++c) sum[c] += s[c];
                    }
                }
                // Integer division truncates towards zero, so a sum of -7 over 2 pixels gives -3,
                // not -4. Padding pixels are not in the count. The test on count also guards the
                // division against an empty window.
                for (long c = 0; c < n; ++c) d[c0 + c] = count > 0 ? static_cast<int8_t>(sum[c] / count) : int8_t(0);
            }
        }
    }
}

void MatrixAddInt8(int8_t* dst, const int8_t* a, const int8_t* b, const float* dst_scale, const float* a_scale,
                   const float* b_scale, long channels, long rows) {
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < channels; ++c) {
            const long i = r * channels + c;
            const float sb = static_cast<float>(b[i]) * b_scale[c];
            const float sa = static_cast<float>(a[i]) * a_scale[c];
            const float sum = sb + sa;
            // Both inputs are added in float and rounded once, so no precision is lost to an
            // intermediate int8. Each element is read before its own result is written, so dst may
            // be the same buffer as a or b.
            dst[i] = float2int8(sum * dst_scale[c]);
        }
    }
}

void Int8ToFloat(float* dst, const int8_t* src, const float* scale, long batch, long channels, long hw,
                 const float* zero) {
    // Both layouts reserve channels rounded up to a multiple of 4, so 6 channels take 8 lanes per
    // pixel and per batch step.
    const long c4 = (channels + 3) / 4 * 4;
    for (long n = 0; n < batch; ++n) {
        float* d = dst + n * c4 * hw;
        const int8_t* s = src + n * c4 * hw;
        for (long c = 0; c < channels; ++c) {
            // Channel c lives in plane c / 4 at lane c % 4. With hw = 10, channel 5 starts at
            // float 1 * 40 + 1 = 41 and then steps by 4, while its source bytes step by c4.
            float* dc = d + (c / 4) * hw * 4 + c % 4;
            if (zero) {
                for (long p = 0; p < hw; ++p) dc[p * 4] = (static_cast<float>(s[p * c4 + c]) - zero[c]) * scale[c];
            } else {
                for (long p = 0; p < hw; ++p) dc[p * 4] = static_cast<float>(s[p * c4 + c]) * scale[c];
            }
        }
    }
}

// The inverse walk of Int8ToFloat. The scale is multiplied here too, so a round trip needs the
// reciprocal of the scale used there, with the same zero points.
void FloatToInt8(int8_t* dst, const float* src, const float* scale, long batch, long channels, long hw,
                 const float* zero) {
    const long c4 = (channels + 3) / 4 * 4;
    for (long n = 0; n < batch; ++n) {
        int8_t* d = dst + n * c4 * hw;
        const float* s = src + n * c4 * hw;
        for (long p = 0; p < hw; ++p) {
            if (zero) {
                for (long c = 0; c < channels; ++c)
                    d[p * c4 + c] = float2int8(zero[c] + s[(c / 4) * hw * 4 + p * 4 + c % 4] * scale[c]);
            } else {
                for (long c = 0; c < channels; ++c)
                    d[p * c4 + c] = float2int8(s[(c / 4) * hw * 4 + p * 4 + c % 4] * scale[c]);
            }
        }
    }
}

void PackSDOTINT8Weight(const int8_t* src, int8_t* dst, long oc, long ic, long kh, long kw) {
    // o8 is the number of channel slots held in blocks of 8. A remainder of 1 to 4 channels goes
    // to the block of 4, while 5 to 7 take another block of 8: oc = 12 gives o8 = 8 and a block of
    // 4, oc = 13 gives o8 = 16 and none.
    const long ic4 = (ic + 3) / 4, taps = kh * kw, o8 = 8 * ((oc + 3) / 8);
    for (long o = 0; o < oc; ++o) {
        const bool in8 = o < o8;
        const long lanes = in8 ? 8 : 4;
        // The block of 4 comes after all the blocks of 8, so its start is counted in their size of
        // taps * ic4 * 32 bytes.
        int8_t* block = dst + (in8 ? o / 8 : o8 / 8) * taps * ic4 * 32;
        const long k = in8 ? o % 8 : o - o8;
        for (long i = 0; i < ic; ++i) {
            for (long t = 0; t < taps; ++t) {
                // For o = 2, i = 5, t = 1 and ic4 = 2, the group index is 1 * 2 + 1 = 3, so the
                // byte is 3 * 32 + 4 * 2 + 1 = 105. Only real channels are stored; the padding
                // bytes keep what dst held.
                block[(t * ic4 + i / 4) * lanes * 4 + 4 * k + i % 4] = src[(o * ic + i) * taps + t];
            }
        }
    }
}

}  // namespace krni

void GemmInt8(int8_t* dst, const int8_t* src, int8_t*, const int8_t* weight, const int32_t* bias, const float* scale,
              long k8, long src_w_step, long dst_channels, long relu, const int8_t* add_input, const float* add_scale,
              const int8_t* relu6_max) {
    // An odd k8 is rounded up to a whole chunk: k8 = 5 gives 3 * 64 = 192 bytes per four output
    // channels.
    const long block = (k8 + 1) / 2 * 64;
    for (long c = 0; c < dst_channels; c += 4) {
        // dst_channels is also the row step of the output and of the add rows, so each block
        // writes its four columns side by side in all four rows.
        krni::GemmInt8Unit4x4(src, weight + (c / 4) * block, dst + c, src_w_step, dst_channels, k8, scale + c, bias + c,
                              relu, add_input ? add_input + c : nullptr, add_input ? add_scale + c : nullptr,
                              relu6_max ? relu6_max + c : nullptr);
    }
}

// Walks the tiles from the start of the context's buffers; the last two arguments are ignored
// because the tile size is fixed by the unit. Edge tiles pass a smaller mr or nr, so 9 rows run as
// 4, 4 and 1. nb is a multiple of 8, which makes nb * (k_stride + 4) the start of a whole weight
// block, and k_stride must be at least kc.
void ComputeQ8Gemm(const Q8GemmContext* ctx, long m, long n, long, long) {
    for (long mb = 0; mb < m; mb += 4) {
        const long mr = std::min(4L, m - mb);
        for (long nb = 0; nb < n; nb += 8) {
            const long nr = std::min(8L, n - nb);
            krni::GemmInt8UnitN8Naive(
                mr, nr, ctx->kc, ctx->input + mb * ctx->input_stride, ctx->input_stride,
                ctx->packed_weight + nb * (ctx->k_stride + 4), ctx->output + mb * ctx->output_stride + nb,
                ctx->output_stride, ctx->scale + nb, ctx->relu,
                ctx->add_input ? ctx->add_input + mb * ctx->output_stride + nb : nullptr,
                ctx->add_scale ? ctx->add_scale + nb : nullptr, ctx->relu6_max ? ctx->relu6_max + nb : nullptr);
        }
    }
}

// The same walk as ComputeQ8Gemm, with the pointer arithmetic left to ComputeQ8ConvTile. The steps
// of 4 and 8 give that function the aligned coordinates it needs.
void ComputeQ8Conv(const krni::Q8ConvContext* ctx, long m, long n, long, long) {
    for (long mb = 0; mb < m; mb += 4) {
        const long mr = std::min(4L, m - mb);
        for (long nb = 0; nb < n; nb += 8) krni::ComputeQ8ConvTile(ctx, mb, nb, mr, std::min(8L, n - nb));
    }
}

// Reads and writes channels in fours, so channels must be a multiple of 4 or the last group runs
// past the pixel. An empty window leaves just the scaled bias.
void DepthwiseI8Unit(int8_t* dst, const int8_t* src, const int8_t* weight, const int32_t* bias, long fw, long fh,
                     long weight_y_step, long src_y_step, long src_x_step, const float* scale, long channels) {
    for (long d = 0; d < channels; d += 4) {
        int64_t acc[4] = {0, 0, 0, 0};
        for (long fy = 0; fy < fh; ++fy) {
            for (long fx = 0; fx < fw; ++fx) {
                const int8_t* s = src + d + fy * src_y_step + fx * src_x_step;
                // The row step is given apart from fw because a clipped window uses only part of a
                // kernel row: with kernel 3, fw = 2 and 8 channels, rows are 24 bytes apart though
                // only 16 are read.
                const int8_t* w = weight + d + fy * weight_y_step + fx * channels;
                for (int k = 0; k < 4; ++k) acc[k] += int64_t(s[k]) * int64_t(w[k]);
            }
        }
        for (int k = 0; k < 4; ++k) {
            dst[d + k] = krni::float2int8(static_cast<float>(bias[d + k] + acc[k]) * scale[d + k]);
        }
    }
}

void DepthwiseI8General(int8_t* dst, const int8_t* src, const int8_t* weight, const int32_t* bias, long width,
                        long src_y_step, long src_x_step, long src_w_step, long channels, long fw, long fh,
                        const float* scale) {
    for (long x = 0; x < width; ++x) {
        // src_w_step moves between output pixels and so carries the stride, while src_x_step moves
        // between taps of one window and carries any dilation.
        const int8_t* sx = src + x * src_w_step;
        for (long d = 0; d < channels; d += 4) {
            int32_t acc[4] = {0, 0, 0, 0};
            for (long fy = 0; fy < fh; ++fy) {
                for (long fx = 0; fx < fw; ++fx) {
                    const int8_t* s = sx + d + fy * src_y_step + fx * src_x_step;
                    // The weight rows are packed at fw taps each, which fits only an unclipped
                    // window; clipped ones go through DepthwiseI8Unit with its own row step.
                    const int8_t* w = weight + d + (fy * fw + fx) * channels;
                    for (int k = 0; k < 4; ++k) acc[k] += int32_t(s[k]) * int32_t(w[k]);
                }
            }
            for (int k = 0; k < 4; ++k) {
                dst[x * channels + d + k] = krni::float2int8(static_cast<float>(bias[d + k] + acc[k]) * scale[d + k]);
            }
        }
    }
}

void DepthwiseConvI8(const int8_t* src, int8_t* dst, const int8_t* weight, const int32_t* bias, const float* scale,
                     long src_row_step, long dst_row_step, long ih, long iw, long oh, long ow, long c4, long left,
                     long right, long top, long bottom, long kernel, long stride, long pad) {
    auto corner = [&](long x0, long y0, long x1, long y1) {
        krni::DwInt8Corner(dst, src, weight, bias, scale, x0, y0, x1, y1, pad, stride, kernel, dst_row_step,
                           src_row_step, ih, iw, c4);
    };
    // The top and bottom bands take the full width and the side strips only the rows between them,
    // so with 0 <= top <= bottom <= oh and 0 <= left <= right <= ow each pixel is computed once.
    corner(0, 0, ow, top);
    corner(0, bottom, ow, oh);
    corner(0, top, left, bottom);
    corner(right, top, ow, bottom);
    if (left < right && top < bottom) {
        for (long y = top; y < bottom; ++y) {
            // The interior must hold only pixels whose whole window lies in the input, as nothing
            // is checked past this point. With iw = 7, kernel 3, stride 2 and pad 1, the windows
            // start at -1, 1, 3 and 5, so left = 1 and right = 3: the first starts in the padding
            // and the last ends beyond column 6.
            DepthwiseI8General(dst + y * dst_row_step + left * c4,
                               src + (y * stride - pad) * src_row_step + (left * stride - pad) * c4, weight, bias,
                               right - left, src_row_step, c4, stride * c4, c4, kernel, kernel, scale);
        }
    }
}

void ReluInt8(int8_t* dst, const int8_t* src, long count) {
    for (long i = 0; i < count; ++i) dst[i] = src[i] >= 0 ? src[i] : int8_t(0);
}

void Relu6Int8(int8_t* dst, const int8_t* src, const int8_t* relu6, long pixels, long channels) {
    for (long p = 0; p < pixels; ++p) {
        for (long c = 0; c < channels; ++c) {
            // The limit is applied before the floor of zero, so a negative limit gives 0.
            const int8_t x = std::min(src[p * channels + c], relu6[c]);
            dst[p * channels + c] = std::max(x, int8_t(0));
        }
    }
}

void GemvInt8(int8_t* dst, const int8_t* src, const int8_t* weight, const int32_t* bias, const float* scale, long ic,
              long oc) {
    for (long o = 0; o < oc; ++o) {
        const int8_t* w = weight + o * ic;
        // The bias seeds the integer sum, so it is scaled together with the products. Weight rows
        // are ic bytes apart with no padding, and neither ic nor oc has to be a multiple of 4.
        int32_t acc = bias[o];
        for (long i = 0; i < ic; ++i) acc += int32_t(src[i]) * int32_t(w[i]);
        dst[o] = krni::float2int8(static_cast<float>(acc) * scale[o]);
    }
}
