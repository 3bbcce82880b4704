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

#endif  // PLATFORM_METAL_KERNELS_METAL_KERNEL_RECORDS_H_
