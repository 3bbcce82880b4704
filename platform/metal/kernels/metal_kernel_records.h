#ifndef PLATFORM_METAL_KERNELS_METAL_KERNEL_RECORDS_H_
#define PLATFORM_METAL_KERNELS_METAL_KERNEL_RECORDS_H_

// Parameter records passed to the shader library's kernels: a wire format
// shared by the kernels and the engine's accelerations that fill them, so
// both include this one definition. Flat 32-bit words, no padding. Dims
// missing beyond a blob's rank count as 1 in every record.

#include <cstdint>

// The default record of the Metal accelerations. Only dim 3 is the width
// (later dims do not enter a size); the unary family folds them into it.
struct MetalDefaultParams {
    int32_t input_width;   // dim 3 of the input
    int32_t input_height;  // dim 2 of the input
    int32_t input_size;    // input_width * input_height
    int32_t input_slice;   // channel quads of the input, (dim 1 + 3) / 4
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    int32_t share_channel;  // 0 unless an acceleration sets it
    int32_t batch;          // dim 0 of the output
};
static_assert(sizeof(MetalDefaultParams) == 40, "the default record is ten words");

// The data converters' record: sizes of the blob being filled, then a scale
// and a bias per lane and the channel-exchange flag.
struct MetalBlobConvertParams {
    int32_t width = 0;
    int32_t height = 0;
    int32_t size = 0;  // the blob's plane: product of dims 2..
    int32_t channel = 0;
    int32_t slice = 0;
    int32_t batch = 1;
    float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float bias[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t reverse_channel = 0;
};
static_assert(sizeof(MetalBlobConvertParams) == 60, "the converter record is fifteen words");

// Elu: the unary record with alpha in the ninth word.
struct MetalEluParams {
    int32_t input_width;  // dims 3.. of the input multiplied
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    float alpha;
    int32_t batch;
};
static_assert(sizeof(MetalEluParams) == 40, "the elu record is ten words");

// Signed multiply: every value v maps to (sign(v - alpha) + beta) * gamma_inv,
// and each channel's mapped value is multiplied by channel 0's.
struct MetalSignedMulParams {
    int32_t input_width;  // dims 3.. of the input multiplied
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    int32_t batch;
    float alpha;
    float beta;
    float gamma_inv;
};
static_assert(sizeof(MetalSignedMulParams) == 48, "the signed multiply record is twelve words");

// Concat of two inputs along the channels (one dispatch). Plane sizes are
// products of dims 2..; the widths and heights are not used and stay 0.
struct MetalConcatChannelParams {
    int32_t input_width;
    int32_t input_height;
    int32_t input_size;
    int32_t input_channel_0;
    int32_t input_slice_0;
    int32_t input_channel_1;
    int32_t input_slice_1;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_channel;
    int32_t output_slice;
    int32_t batch;
};
static_assert(sizeof(MetalConcatChannelParams) == 52, "the two-input concat record is thirteen words");

// Concat, one dispatch per input: the output's dims with dim 1 counted in
// channel quads, split around the axis. Each dispatch also gets, as inline
// words, the input's offset along the axis (at 3; channels for axis 1), its
// extent (at 4; channel quads for axis 1) and its channel count (at 5).
struct MetalConcatParams {
    int32_t inner_size;  // product of the dims after the axis
    int32_t axis_size;   // the output's extent along the axis
    int32_t outer_size;  // product of the dims before the axis
};
static_assert(sizeof(MetalConcatParams) == 12, "the concat record is three words");

// Squeeze or unsqueeze that moves the batch or the channel dim: elements keep
// their NCHW order.
struct MetalSqueezeParams {
    int32_t input_width;  // dims 3.. multiplied
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t input_channel;
    int32_t input_batch;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    int32_t output_channel;
    int32_t output_batch;
};
static_assert(sizeof(MetalSqueezeParams) == 48, "the squeeze record is twelve words");

// Squeeze or unsqueeze behind the channel dim: batch, channels and plane stay,
// so each position's four lanes are copied ("permute_copy").
struct MetalSqueezeCopyParams {
    int32_t input_width;  // dims 3.. multiplied
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t input_batch;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    int32_t reserved;  // 0
    int32_t output_batch;
    int32_t unused[11];  // 0
};
static_assert(sizeof(MetalSqueezeCopyParams) == 88, "the squeeze copy record is twenty-two words");

// Reshape: elements keep their NCHW order ("reshape_common_nchw") or their
// NHWC order ("reshape_common_nhwc").
struct MetalReshapeParams {
    int32_t input_width;  // dims 3.. multiplied
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t input_channel;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    int32_t output_channel;
    int32_t batch;  // dim 0 of the output
};
static_assert(sizeof(MetalReshapeParams) == 44, "the reshape record is eleven words");

// Matrix multiply on NCHW halves: output batch item i of C (m x n) is A (m x
// k) times B (k x n), each operand at item i when its batch count equals
// batch_c and at item 0 when it is 1.
struct MetalMatMulParams {
    int32_t batch_c;
    int32_t batch_a;
    int32_t batch_b;
    int32_t m;
    int32_t k;
    int32_t n;
};
static_assert(sizeof(MetalMatMulParams) == 24, "the matrix multiply record is six words");

// The LSTM's two kernels: sequence X [seq_len, batch, feature_size], hidden
// size, one or two directions (two: forward then reverse), and 8-bit flags (0
// or 1): the one direction runs in reverse, the initial hidden and cell
// states are bound. The last five bytes are not read.
struct MetalLSTMParams {
    int32_t seq_len;
    int32_t batch;
    int32_t feature_size;
    int32_t hidden_size;
    int32_t direction;
    uint8_t reverse;
    uint8_t has_init_h;
    uint8_t has_init_c;
    uint8_t reserved[5];
};
static_assert(sizeof(MetalLSTMParams) == 28, "the LSTM record is 28 bytes");

// Reorg: channels and space exchanged in blocks of stride x stride, in the
// element order of the mode (0 or 1). Widths and heights are dims 3 and 2.
struct MetalReorgParams {
    int32_t input_width;
    int32_t input_height;
    int32_t input_slice;
    int32_t input_channel;
    int32_t output_width;
    int32_t output_height;
    int32_t output_slice;
    int32_t output_channel;
    int32_t batch;  // dim 0 of the input
    int32_t stride;
    int32_t mode;
};
static_assert(sizeof(MetalReorgParams) == 44, "the reorg record is eleven words");

// Pixel shuffle: channel c * f * f + i * f + j of the input moves to the
// position (y * f + i, x * f + j) of output channel c.
struct MetalPixelShuffleParams {
    int32_t input_width;
    int32_t input_height;
    int32_t input_slice;
    int32_t input_channel;
    int32_t output_width;
    int32_t output_height;
    int32_t output_slice;
    int32_t batch;  // dim 0 of the input
    int32_t upscale_factor;
};
static_assert(sizeof(MetalPixelShuffleParams) == 36, "the pixel shuffle record is nine words");

// Selu: the unary record without the zero word, then alpha and gamma (the
// order of SeluLayerParam) and the batch.
struct MetalSeluParams {
    int32_t input_width;  // dims 3.. of the input multiplied
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    float alpha;
    float gamma;
    int32_t batch;
};
static_assert(sizeof(MetalSeluParams) == 44, "the selu record is eleven words");

// Clip: the unary record without the zero word, then the bounds and the batch.
struct MetalClipParams {
    int32_t input_width;  // dims 3.. of the input multiplied
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    float min;
    float max;
    int32_t batch;
};
static_assert(sizeof(MetalClipParams) == 44, "the clip record is eleven words");

// Pow: (x * scale + shift) ^ exponent, the floats in the order of
// PowLayerParam, then the batch.
struct MetalPowParams {
    int32_t input_width;  // dims 3.. of the input multiplied
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    float exponent;
    float scale;
    float shift;
    int32_t batch;
};
static_assert(sizeof(MetalPowParams) == 48, "the pow record is twelve words");


// Hard sigmoid: the unary shape record (from the output) with clamp(alpha * x
// + beta, 0, 1)'s scalars; min_x and max_x, the inputs at which the line
// meets 0 and 1, only describe it.
struct MetalHardSigmoidParams {
    int32_t input_width;  // dims 3.. multiplied
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    float alpha;
    float beta;
    float min_x;  // -beta / alpha
    float max_x;  // (1 - beta) / alpha
    int32_t batch;
    int32_t reserved[2];  // 0
};
static_assert(sizeof(MetalHardSigmoidParams) == 60, "the hard sigmoid record is fifteen words");

// 2-D pooling over windows of kernel_x * kernel_y at the strides, the window
// of output (x, y) starting at (x * stride_x - pad_x, y * stride_y - pad_y).
struct MetalPoolParams {
    int32_t input_width;  // dim 3
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    int32_t batch;
    int32_t kernel_x;
    int32_t kernel_y;
    int32_t stride_x;
    int32_t stride_y;
    int32_t pad_x;
    int32_t pad_y;
};
static_assert(sizeof(MetalPoolParams) == 60, "the pooling record is fifteen words");

// Upsample: source coordinates per destination coordinate.
struct MetalUpsampleParams {
    int32_t input_width;  // dim 3
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    int32_t batch;
    float scale_x;
    float scale_y;
};
static_assert(sizeof(MetalUpsampleParams) == 44, "the upsample record is eleven words");

// p-norm across the channels of each position; the channel count is in the
// kernel's name.
struct MetalNormalizeParams {
    int32_t width;  // dims 3.. multiplied
    int32_t height;
    int32_t size;
    int32_t slice;
    int32_t batch;
    float epsilon;
};
static_assert(sizeof(MetalNormalizeParams) == 24, "the normalize record is six words");

// Layer norm on NCHW data: outer_size groups of inner_size consecutive
// elements, each normalised with inner_size scales and biases.
struct MetalLayerNormParams {
    int32_t input_width;  // dims 3.. multiplied
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    int32_t zero;  // 0
    int32_t batch;
    int32_t inner_size;
    int32_t outer_size;
    float epsilon;
};
static_assert(sizeof(MetalLayerNormParams) == 52, "the layer norm record is thirteen words");

// Two operands broadcast against the output. Operand dims are those of the
// operand with leading 1s up to the output's rank: dims 1, 2, 3 and, for a
// five-dim output, 4 (1 otherwise); a dim of 1 broadcasts. An operand's batch
// is the output's for broadcast types 0, 9 and kMetalBroadcastOwnBatch, else 1.
// That type is an operand read by its dims that repeats along another dim and
// keeps the output's batch.
constexpr int32_t kMetalBroadcastOwnBatch = 10;
struct MetalBroadcastParams {
    int32_t input_width;  // the output's dims 3.. multiplied
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    int32_t input0_broadcast_type;  // 0 or less: the output's shape
    int32_t input1_broadcast_type;
    int32_t batch;
    int32_t weight_input_index;  // the constant's operand, -1 without one
    int32_t input0_size;         // product of operand 0's dims 2..
    int32_t input1_size;
    int32_t input0_dims[4];  // operand 0's dims 1, 2, 3, 4
    int32_t input1_dims[4];
};
static_assert(sizeof(MetalBroadcastParams) == 88, "the broadcast record is twenty-two words");

// Reduction over one axis (0..4; axis 4 and axis 3 of a five-dim input read
// input_dim4, the input's dim 4, 0 for another rank). The output fields are
// the result's dims with the axis kept as 1 when a squeeze pass follows.
struct MetalReduceParams {
    int32_t input_width;  // dims 3.. multiplied
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t input_batch;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    int32_t output_batch;
    int32_t batch;
    int32_t axis;
    int32_t input_channel;
    int32_t input_channel_mode_4;
    int32_t input_dim4;
};
static_assert(sizeof(MetalReduceParams) == 60, "the single-axis reduce record is fifteen words");

// Reduction over the flagged axes among 0..3 of an input of at most four dims
// (or five, dim 3 not flagged: dims 3.. are one width then).
struct MetalMultiAxisReduceParams {
    int32_t input_width;  // dims 3.. multiplied
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t input_batch;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    int32_t output_batch;
    int32_t batch;
    int32_t input_channel;
    int32_t input_channel_mode_4;
    int32_t reduce_length;  // product of the reduced extents
    int32_t reduce_flag[4];
};
static_assert(sizeof(MetalMultiAxisReduceParams) == 72, "the multi-axis reduce record is eighteen words");

// Convolution family: the record of every convolution and deconvolution
// kernel. Which words a variant fills is its acceleration's (0 where it
// fills none). Spatial fields act along the width (x) and height (y); a 1-D
// convolution runs along the height with the neutral x values.
struct MetalConvParams {
    int32_t input_width;
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t input_per_group;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    int32_t output_per_group;
    int32_t batch;
    int32_t input_group_slice;
    int32_t kernel_x;
    int32_t kernel_y;
    int32_t kernel_size;
    int32_t stride_x;
    int32_t stride_y;
    int32_t pad_x;  // left pad
    int32_t pad_y;  // top pad
    int32_t dilation_x;
    int32_t dilation_y;
    // Deconvolution: the steps between the filter taps that meet one output
    // position, and between the input positions they read.
    int32_t kernel_delta_x;
    int32_t kernel_delta_y;
    int32_t input_delta_x;
    int32_t input_delta_y;
    int32_t has_bias;
    int32_t activation;  // 0 none, 1 ReLU, 2 ReLU6, 256 x * sigmoid(x); others none
    int32_t group;
};
static_assert(sizeof(MetalConvParams) == 112, "the convolution record is twenty-eight words");

// "inner_product": the whole input plane of each channel is one filter window.
struct MetalInnerProductParams {
    int32_t input_width;
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    int32_t batch;
    int32_t has_bias;
    int32_t activation;  // -1: none
};
static_assert(sizeof(MetalInnerProductParams) == 44, "the inner product record is eleven words");

// Winograd F(2x2, 3x3): the source and destination passes.
struct MetalWinogradParams {
    int32_t input_width;
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    int32_t batch;
    int32_t pad_x;
    int32_t pad_y;
    int32_t unit_width;   // 2 x 2 output tiles per row
    int32_t unit_height;  // tile rows
    int32_t unit;         // 2
    int32_t has_bias;
    int32_t activation;
};
static_assert(sizeof(MetalWinogradParams) == 64, "the winograd record is sixteen words");

// "matmul4x4": per transformed point, the channel product of tiles in groups
// of four with the transformed weights.
struct MetalMatMul4x4Params {
    int32_t tile_slice;  // groups of four tiles
    int32_t output_slice;
    int32_t input_slice;
    int32_t points;  // 16
};
static_assert(sizeof(MetalMatMul4x4Params) == 16, "the matmul4x4 record is four words");

// Pad and PadV2: constant or mirrored borders along width, height and
// channels of a 4-D blob. Widths are dim 3 alone.
struct MetalPadParams {
    int32_t input_width;
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    int32_t batch;  // dim 0 of the output
    float value;    // the constant fill
    int32_t w_begin;
    int32_t w_end;
    int32_t h_begin;
    int32_t h_end;
    int32_t c_begin;
    int32_t c_end;
    int32_t input_channel;
};
static_assert(sizeof(MetalPadParams) == 68, "the pad record is seventeen words");

// Permute of up to eight dims through per-axis input strides, counted in
// four-lane groups (the channel dim in quads). Words past the rank are 0.
struct MetalPermuteParams {
    int32_t input_dims[8];  // dim 1 as the channel count
    int32_t input_size;     // product of input dims 2..
    int32_t input_slice;
    int32_t input_batch;
    int32_t output_dims[8];
    int32_t output_size;  // product of output dims 2..
    int32_t output_slice;
    int32_t output_batch;
    int32_t dim_count;
    int32_t strides[8];      // strides[i]: the input stride of the axis that becomes output axis i
    int32_t channel_extent;  // input dim orders[1], the output's channel count (rank 2 and more)
    int32_t channel_axis;    // the output axis that holds the input channels (rank 2 and more)
};
static_assert(sizeof(MetalPermuteParams) == 132, "the permute record is thirty-three words");

// SplitV: the input's dims with dim 1 counted in quads, split around the
// axis. Each dispatch also gets, as inline words, its output's offset along
// the axis (at 3; channels for axis 1) and its extent (at 4; quads for axis 1).
struct MetalSplitVParams {
    int32_t inner_size;  // product of the dims after the axis
    int32_t axis_size;   // the input's extent along the axis
    int32_t outer_size;  // product of the dims before the axis
    int32_t reserved[3];  // 0
};
static_assert(sizeof(MetalSplitVParams) == 24, "the split record is six words");

// Gather on NCHW data: output (outer, j, inner) takes data (outer,
// indices[j], inner).
struct MetalGatherParams {
    int32_t inner_size;  // product of the data dims after the axis
    int32_t axis_size;
    int32_t index_count;
    int32_t outer_size;  // product of the data dims before the axis
    int32_t reserved[2];  // 0
};
static_assert(sizeof(MetalGatherParams) == 24, "the gather record is six words");

// Strided slice of up to four dims: output (n, c, h, w) takes input
// (begin + index * stride) on every axis. Widths are dim 3 alone.
struct MetalStrideSliceParams {
    int32_t input_width;
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    int32_t batch;       // dim 0 of the output
    int32_t begins[4];   // N, C, H, W
    int32_t strides[4];  // N, C, H, W
};
static_assert(sizeof(MetalStrideSliceParams) == 68, "the slice record is seventeen words");

// Strided slice of five or six dims; widths are dims 3.. multiplied.
struct MetalStrideSliceDim6Params {
    int32_t input_dims_5_4_3[3];
    int32_t input_width;
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t output_dims_5_4_3[3];
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    int32_t batch;               // dim 0 of the output
    int32_t strides_2_1_0[3];
    int32_t strides_5_4_3[3];
    int32_t begins_2_1_0[3];
    int32_t begins_5_4_3[3];
};
static_assert(sizeof(MetalStrideSliceDim6Params) == 108, "the six-dim slice record is twenty-seven words");

// Hard swish, x0 * clamp(alpha * x1 + beta, 0, 1): widths are dim 3 alone
// (inputs of more than four dims are refused), the input words those of
// input 0. Each operand is read by its broadcast code against the output: 0
// the output's shape, 1 one value, 2 one value per channel, 3 one batch item,
// 4 one plane, 5 one row of the width.
struct MetalHardSwishParams {
    int32_t input_width;  // dim 3 of input 0
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t output_width;  // dim 3 of output 0
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    float alpha;
    float beta;
    float min_x;  // -beta / alpha, only describing the line
    float max_x;  // (1 - beta) / alpha
    int32_t batch;
    int32_t input0_broadcast_type;
    int32_t input1_broadcast_type;
};
static_assert(sizeof(MetalHardSwishParams) == 60, "the hard swish record is fifteen words");

// Softmax over the channels: one position per thread.
struct MetalSoftmaxChannelParams {
    int32_t width;  // dims 3.. multiplied
    int32_t height;
    int32_t size;
    int32_t slice;
    int32_t channel_remain;  // channels mod 4, 0 when the last quad is full
    int32_t batch;
};
static_assert(sizeof(MetalSoftmaxChannelParams) == 24, "the channel softmax record is six words");

// One axis of an NC4HW4 tensor seen as quads, dim 1 counted in channel quads:
// outer_size x axis_size x inner_size quads, the axis in the middle.
struct MetalSingleAxisParams {
    int32_t input_channel;  // dim 1 in channels
    int32_t outer_size;
    int32_t inner_size;
    int32_t axis_size;  // in channel quads for axis 1
    int32_t mode;       // arg max/min: 0 the minimum, else the maximum
};
static_assert(sizeof(MetalSingleAxisParams) == 20, "the single-axis record is five words");

// Casts: the input's batch, channel quads and plane.
struct MetalCastParams {
    int32_t batch;
    int32_t slice;
    int32_t size;  // dims 2.. multiplied
};
static_assert(sizeof(MetalCastParams) == 12, "the cast record is three words");

// Tile of an input of four to six dims into an output of the same rank, each
// output dim a multiple of the input's. The input width is dim 3 alone, the
// output width dims 3.. multiplied.
struct MetalTileParams {
    int32_t input_width;
    int32_t input_height;
    int32_t input_size;
    int32_t input_slice;
    int32_t input_channel;
    int32_t input_dim4;  // 1 without such a dim
    int32_t input_dim5;
    int32_t output_dim4;
    int32_t output_dim5;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    int32_t output_channel;
    int32_t output_batch;
    int32_t repeat_width;
    int32_t repeat_channel;
    int32_t repeat_batch;
    int32_t repeat_dim4;
    int32_t repeat_dim5;
};
static_assert(sizeof(MetalTileParams) == 80, "the tile record is twenty words");

// Channel shuffle: output channel b * group + a is input channel
// a * channel_per_group + b.
struct MetalShuffleParams {
    int32_t input_width;  // 0
    int32_t input_height;  // 0
    int32_t input_channel;
    int32_t input_size;  // dims 2.. multiplied
    int32_t input_slice;
    int32_t output_width;   // 0
    int32_t output_height;  // 0
    int32_t output_size;
    int32_t output_slice;
    int32_t group;
    int32_t channel_per_group;
    int32_t batch;
};
static_assert(sizeof(MetalShuffleParams) == 48, "the shuffle record is twelve words");

// Local response normalisation across channels: x / (bias + alpha / local_size
// * sum of squares over the window) ^ beta. Widths are dim 3 alone (inputs of
// more than four dims are refused).
struct MetalLRNParams {
    int32_t input_width;
    int32_t input_height;
    int32_t input_channel;
    int32_t input_size;
    int32_t input_slice;
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    float alpha;
    float beta;
    float bias;
    int32_t local_size;
    int32_t batch;
};
static_assert(sizeof(MetalLRNParams) == 56, "the LRN record is fourteen words");

#endif  // PLATFORM_METAL_KERNELS_METAL_KERNEL_RECORDS_H_
