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
// is the output's for broadcast types 0 and 9, else 1.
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
