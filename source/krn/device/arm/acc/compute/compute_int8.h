#ifndef KRN_DEVICE_ARM_ACC_COMPUTE_COMPUTE_INT8_H_
#define KRN_DEVICE_ARM_ACC_COMPUTE_COMPUTE_INT8_H_

#include <cstdint>

// Int8 kernels of the ARM-style device on NHWC4 activations (pixels of
// up4(channels) bytes). Products are summed exactly in 32-bit integers; every
// conversion to int8 is krni::float2int8 (half away from zero, saturated).
//
// Requantisation epilogue of the GEMM units, per output (row i, channel j):
//   v = float(bias[j] + sum) * scale[j];  relu -1: v = max(v, 0);
//   with an add row: v += float(add[i][j]) * add_scale[j];
//   relu 2: min(float2int8(v), relu6_max[j]) then at least 0 (a missing
//   limit counts as 127); relu 1: float2int8(max(v, 0)); else float2int8(v).
//
// Weight blocks: GemmInt8 reads PackINT8Weight's layout (4 output channels,
// 16-byte reduction chunks, ceil(k8 / 2) * 64 bytes per block). The N8 units
// read blocks of 8 output channels: 8 int32 biases then weight (k, j) at byte
// 32 + 8k + j.

// Argument record of ComputeQ8Gemm; blocks are 8 * (k_stride + 4) bytes apart.
struct Q8GemmContext {
    int kc;
    int k_stride;
    int n;
    int n_stride;
    const int8_t* input;
    int input_stride;
    const int8_t* packed_weight;
    int8_t* output;
    int output_stride;
    const float* scale;
    int64_t relu;
    const int8_t* add_input;
    const float* add_scale;
    const int8_t* relu6_max;
};

namespace krni {

// Argument record of ComputeQ8Conv; blocks are 8 * (k_total + 4) bytes apart;
// indirection entries are byte offsets from input, -1 for the zero row.
struct Q8ConvContext {
    int kernel_size;
    int kc;
    int k_total;
    int m;
    int m_padded;
    int n;
    int n_padded;
    const int32_t* indirection;
    const int8_t* packed_weight;
    int8_t* output;
    int output_stride;
    const float* scale;
    int64_t relu;
    const int8_t* add_input;
    const float* add_scale;
    const int8_t* zero;
    const int8_t* input;
    const int8_t* relu6_max;
};

// Four rows by four output channels; a reduction of k8 * 8 bytes.
void GemmInt8Unit4x4(const int8_t* src, const int8_t* weight, int8_t* dst, long src_w_step, long dst_depth, long k8,
                     const float* scale, const int32_t* bias, long relu, const int8_t* add_input,
                     const float* add_scale, const int8_t* relu6_max);

// Up to 4 rows (mr) by up to 8 channels (nr) of one N8 block.
void GemmInt8UnitN8Naive(long mr, long nr, long kc, const int8_t* input, long input_stride, const int8_t* weight,
                         int8_t* output, long output_stride, const float* scale, long relu, const int8_t* add_input,
                         const float* add_scale, const int8_t* relu6_max);

// Tile of rows [mb, mb + mr) and channels [nb, nb + nr) of an indirect
// convolution.
void ComputeQ8ConvTile(const Q8ConvContext* context, long mb, long nb, long mr, long nr);

// Indirect unit: the entry of row i and tap t is indirection[i + 4t].
void IndirectConvInt8UnitN8Naive(long mr, long nr, long kc, long kernel_size, const int32_t* indirection,
                                 const int8_t* weight, int8_t* output, int output_stride, const float* scale, long relu,
                                 const int8_t* add_input, const float* add_scale, const int8_t* zero,
                                 const int8_t* input, const int8_t* relu6_max);

// Depthwise border pixels [x_begin, x_end) x [y_begin, y_end) of a square
// kernel (dilation 1) with clipped windows; weights per tap of c4 bytes.
void DwInt8Corner(int8_t* dst, const int8_t* src, const int8_t* weight, const int32_t* bias, const float* scale,
                  long x_begin, long y_begin, long x_end, long y_end, long pad, long stride, long kernel,
                  long dst_row_step, long src_row_step, long ih, long iw, long c4);

// Max and average pooling of NHWC4 planes whose pixels are channel_stride
// bytes (a multiple of 4). Max starts at -127; average sums in 32 bits and
// divides by the clipped window size, truncating; an empty window gives 0
// for either.
void MaxPoolingINT8(const int8_t* src, long iw, long ih, int8_t* dst, long ow, long oh, long channel_stride, long kw,
                    long kh, long stride_x, long stride_y, long pad_x, long pad_y);
void AvgPoolingINT8(const int8_t* src, long iw, long ih, int8_t* dst, long ow, long oh, long channel_stride, long kw,
                    long kh, long stride_x, long stride_y, long pad_x, long pad_y);

// dst = float2int8((b * b_scale + a * a_scale) * dst_scale) per channel; rows
// are channels bytes apart.
void MatrixAddInt8(int8_t* dst, const int8_t* a, const int8_t* b, const float* dst_scale, const float* a_scale,
                   const float* b_scale, long channels, long rows);

// NHWC4 int8 <-> NC4HW4 float with per-channel scales and zero points
// ((q - zero) x scale; zero + x x scale), none meaning 0; padding lanes of
// the destination are left as they were.
void Int8ToFloat(float* dst, const int8_t* src, const float* scale, long batch, long channels, long hw,
                 const float* zero = nullptr);
void FloatToInt8(int8_t* dst, const float* src, const float* scale, long batch, long channels, long hw,
                 const float* zero = nullptr);

// Weights (OIHW) for four-byte dot-product kernels: blocks of 8 output
// channels, byte (t*ic4 + g)*32 + 4k + l, then a block of 4 (16 bytes per
// group) for channels [8 * floor((oc + 3) / 8), up4(oc)). dst must be zeroed.
void PackSDOTINT8Weight(const int8_t* src, int8_t* dst, long oc, long ic, long kh, long kw);

}  // namespace krni

// Four rows of dst_channels outputs (a multiple of 4) through GemmInt8Unit4x4.
// The work space is not read.
void GemmInt8(int8_t* dst, const int8_t* src, int8_t* work_space, const int8_t* weight, const int32_t* bias,
              const float* scale, long k8, long src_w_step, long dst_channels, long relu, const int8_t* add_input,
              const float* add_scale, const int8_t* relu6_max);

// m rows by n channels in tiles of 4 rows and 8 channels (the block arguments
// are those sizes).
void ComputeQ8Gemm(const Q8GemmContext* context, long m, long n, long row_block, long channel_block);
void ComputeQ8Conv(const krni::Q8ConvContext* context, long m, long n, long row_block, long channel_block);

// One output pixel of a depthwise window already clipped by the caller; sums
// in 64 bits; weight of (fy, fx) at fy * weight_y_step + fx * channels.
void DepthwiseI8Unit(int8_t* dst, const int8_t* src, const int8_t* weight, const int32_t* bias, long fw, long fh,
                     long weight_y_step, long src_y_step, long src_x_step, const float* scale, long channels);
// width interior pixels, dense fw x fh weights; no bounds tests.
void DepthwiseI8General(int8_t* dst, const int8_t* src, const int8_t* weight, const int32_t* bias, long width,
                        long src_y_step, long src_x_step, long src_w_step, long channels, long fw, long fh,
                        const float* scale);
// Borders through DwInt8Corner, then the interior [left, right) x [top,
// bottom) through DepthwiseI8General.
void DepthwiseConvI8(const int8_t* src, int8_t* dst, const int8_t* weight, const int32_t* bias, const float* scale,
                     long src_row_step, long dst_row_step, long ih, long iw, long oh, long ow, long c4, long left,
                     long right, long top, long bottom, long kernel, long stride, long pad);

// x >= 0 ? x : 0; dst may equal src.
void ReluInt8(int8_t* dst, const int8_t* src, long count);
// max(min(x, relu6[c]), 0) per channel; dst may equal src.
void Relu6Int8(int8_t* dst, const int8_t* src, const int8_t* relu6, long pixels, long channels);

// dst[o] = float2int8(float(bias[o] + sum of src * weight row o) * scale[o]).
void GemvInt8(int8_t* dst, const int8_t* src, const int8_t* weight, const int32_t* bias, const float* scale, long ic,
              long oc);

#endif  // KRN_DEVICE_ARM_ACC_COMPUTE_COMPUTE_INT8_H_
