/*
 * Computes 1-D, 2-D and 3-D convolutions with plain nested loops over float, bfloat16 or int8
 * data. For each output element the loops sum the products of weights and input cells in an
 * accumulator, add the bias, and then finish the value: float forms apply ConvActivation, int8
 * forms hand the integer sum to Int8Epilogue, which scales, fuses, activates and saturates it. The
 * 1-D form runs through the 2-D loop, and both zero-point forms share ConvInt8ZeroPoint. The
 * template bodies live here, so callers elsewhere can link only to the instances listed at the
 * end.
 */
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "krn/utils/naive_compute/naive_compute.h"
#include "krn/utils/nan_rule.h"

namespace krni {

namespace {

// A per-channel array of length 1 holds one value for every channel.
inline int ChannelIndex(int len, int c) {
    return len == 1 ? 0 : c;
}

// Requantises an int32 accumulator of an int8 convolution. Zero-point arrays
// are null in the forms without zero points; the added input's zero point is
// indexed like the output zero point.
struct Int8Epilogue {
    int activation_type;
    const float* scale;
    int scale_len;
    // Read only when clip_branch is set and activation_type is 2; otherwise it may be null.
    const int8_t* relu6_max;
    int relu6_max_len;
    // Must stay false wherever relu6_max is null, as in the 3-D form. Activation type 2 then adds
    // no limit of its own, and only the int8 saturation bounds the result.
    bool clip_branch;
    int fusion_type;
    // Has the layout of the output: element p is added to output element p. It is read only for
    // fusion types 1 and 2.
    const int8_t* add_input;
    // Indexed by the output channel directly, without ChannelIndex, so it needs an entry for every
    // output channel even where scale has length 1.
    const float* add_scale;
    const int8_t* add_zero_point;
    const int8_t* output_zero_point;
    int output_zero_point_len;

    // The second input's contribution in output steps, still unrounded, so that it joins the
    // scaled sum before the single rounding at the end.
    float AddTerm(int oc, long p) const {
        const float s = add_scale[oc];
        if (add_zero_point == nullptr) {
            return static_cast<float>(add_input[p]) * s;
        }
        const float z = static_cast<float>(add_zero_point[ChannelIndex(output_zero_point_len, oc)]);
        // The two products are rounded separately, which can differ in the last bit from (x - z) *
        // s, so keep this form if results must stay identical. With x = 10, z = 2 and s = 0.5 it
        // gives 5 - 1 = 4.
        return static_cast<float>(add_input[p]) * s - z * s;
    }

    int8_t operator()(int acc, int oc, long p) const {
        // Everything up to the final float2int8 stays in float. For an accumulator of 10, a scale
        // of 0.5, ReLU and an added term of -8, fusion type 1 gives max(5 - 8, 0) = 0, while
        // fusion type 2 gives max(5, 0) - 8 = -3.
        float y = static_cast<float>(acc) * scale[ChannelIndex(scale_len, oc)];
        if (fusion_type == 1) y += AddTerm(oc, p);
        if (clip_branch && activation_type == 2) {
            // The limit applies to the quantised value, not to y: y = 90.4 becomes 90, and a
            // channel limit of 60 then makes it 60. Taking the maximum with 0 last means the
            // result is never negative, even with a negative limit.
            int q = float2int8(y);
            q = std::min(q, static_cast<int>(relu6_max[ChannelIndex(relu6_max_len, oc)]));
            q = std::max(q, 0);
            return static_cast<int8_t>(q);
        }
        // The argument order matters for NaN: std::max returns its first argument when the
        // comparison is false, so a NaN stays NaN and float2int8 turns it into 127. Swapped
        // arguments would give 0.
        if (activation_type == 1) y = std::max(y, 0.0f);
        if (fusion_type == 2) y += AddTerm(oc, p);
        if (output_zero_point == nullptr) return float2int8(y);
        // The zero point is added before rounding, and that changes ties: y = -2.5 with zero point
        // 3 gives 0.5 and rounds to 1, whereas rounding first would give -3 + 3 = 0.
        return float2int8(static_cast<float>(output_zero_point[ChannelIndex(output_zero_point_len, oc)]) + y);
    }
};

// The accumulator type alone tells the int8 forms from the others: int selects the requantising
// path in FinishOutput, and float selects ConvActivation.
template <typename Tacc>
constexpr bool IsInt8Acc() {
    return std::is_same<Tacc, int>::value;
}

// Adds the bias and finishes one output element of a float, bfloat16 or int8
// (no zero point) convolution.
template <typename Tacc, typename Tout>
Tout FinishOutput(Tacc acc, const Tacc* bias, int oc, long p, int activation_type, const Int8Epilogue& epilogue) {
    // The bias has the accumulator's type and is added before scaling and activation, so an int8
    // convolution needs its bias in units of the raw integer sum.
    if (bias) acc += bias[oc];
    // The test is resolved at compile time, so each instance contains one path only. A float sum
    // therefore never gets converted to the epilogue's int parameter, and bfloat16 output is
    // narrowed once, after the activation.
    if constexpr (IsInt8Acc<Tacc>()) {
        return epilogue(acc, oc, p);
    } else {
        return static_cast<Tout>(ConvActivation(acc, activation_type));
    }
}

}  // namespace

float ConvActivation(float x, int activation_type) {
    switch (activation_type) {
        case 1:
            return KeepNanRelu(x);
        case 2:
            return KeepNanClamp(x, 0.0f, 6.0f);
        case 256:
            // For very negative x, expf(-x) overflows to infinity and the quotient becomes 0, so x
            // = -100 yields -0 rather than an error. At x = 0 the factor is 0.5 and the result 0.
            return x * (1.0f / (expf(-x) + 1.0f));
        default:
            return x;
    }
}

// The caller picks the output dims, and nothing here compares them with kernel, stride and
// padding. The batch count also comes from the output dims, so the input must hold at least that
// many batches.
template <typename Tin, typename Tw, typename Tacc, typename Tout>
void NaiveConv(const void* input_ptr, void* output_ptr, const void* weight_ptr, const void* bias_ptr,
               DimsVector dims_input, DimsVector dims_output, int stride_y, int stride_x, int kernel_y, int kernel_x,
               int pad_y, int pad_x, int group, int dilation, int activation_type, const float* scale, int scale_len,
               const int8_t* relu6_max, int relu6_max_len, int fusion_type, const void* add_input,
               const float* add_scale) {
    const Tin* input = static_cast<const Tin*>(input_ptr);
    Tout* output = static_cast<Tout*>(output_ptr);
    const Tw* weight = static_cast<const Tw*>(weight_ptr);
    const Tacc* bias = static_cast<const Tacc*>(bias_ptr);
    const int batch = dims_output[0];
    const int oc_total = dims_output[1], out_h = dims_output[2], out_w = dims_output[3];
    const int ic_total = dims_input[1], height = dims_input[2], width = dims_input[3];
    // group must not be zero and should divide both channel counts: with a remainder, the output
    // channels from group * oc_group upward are never written.
    const int oc_group = oc_total / group, ic_group = ic_total / group;
    const Int8Epilogue epilogue{activation_type, scale,   scale_len,   relu6_max,
                                relu6_max_len,   true,    fusion_type, static_cast<const int8_t*>(add_input),
                                add_scale,       nullptr, nullptr,     0};

    for (int n = 0; n < batch; ++n) {
        for (int g = 0; g < group; ++g) {
            // The cast on the first factor makes the whole offset long, so large tensors do not
            // overflow int.
            const Tin* in = input + (static_cast<long>(n) * ic_total + g * ic_group) * height * width;
            for (int o = 0; o < oc_group; ++o) {
                const int oc = g * oc_group + o;
                const Tw* w = weight + static_cast<long>(oc) * ic_group * kernel_y * kernel_x;
                for (int oh = 0; oh < out_h; ++oh) {
                    for (int ow = 0; ow < out_w; ++ow) {
                        // For int8 each product is at most 128 * 128 = 16384 in size, so an int
                        // accumulator holds 131071 of them before the bias without overflow.
                        Tacc acc = 0;
                        for (int ky = 0; ky < kernel_y; ++ky) {
                            // The input row under tap ky. With stride 1, pad 2 and dilation 2,
                            // output row 1 reads rows -1, 1 and 3 for a kernel of 3; row -1 lies
                            // in the padding and is skipped, which equals padding with zeros.
                            const int iy = oh * stride_y - pad_y + ky * dilation;
                            if (iy < 0 || iy >= height) continue;
                            for (int kx = 0; kx < kernel_x; ++kx) {
                                const int ix = ow * stride_x - pad_x + kx * dilation;
                                if (ix < 0 || ix >= width) continue;
                                // Input channels vary fastest and kernel rows slowest. For float
                                // data this order fixes the rounding, so reordering the loops can
                                // change the last bits of the result.
                                for (int ic = 0; ic < ic_group; ++ic) {
                                    acc += static_cast<Tacc>(in[(static_cast<long>(ic) * height + iy) * width + ix]) *
                                           static_cast<Tacc>(w[(ic * kernel_y + ky) * kernel_x + kx]);
                                }
                            }
                        }
                        // Flat NCHW position, also used to find the matching element of the added
                        // input. In batch 0, channel 1, row 2, column 3 of a 4 x 5 output it is (1
                        // * 4 + 2) * 5 + 3 = 33.
                        const long p = ((static_cast<long>(n) * oc_total + oc) * out_h + oh) * out_w + ow;
                        output[p] = FinishOutput<Tacc, Tout>(acc, bias, oc, p, activation_type, epilogue);
                    }
                }
            }
        }
    }
}

namespace {

// Both zero-point forms; a null correction skips padding taps, a non-null one
// visits every tap with the input zero point standing in for padding.
void ConvInt8ZeroPoint(const int8_t* input, int8_t* output, const int8_t* weight, const int32_t* bias,
                       const DimsVector& dims_input, const DimsVector& dims_output, int stride_y, int stride_x,
                       int kernel_y, int kernel_x, int pad_y, int pad_x, int group, int dilation,
                       const int8_t* weight_zero_point, int weight_zero_point_len, const int8_t* input_zero_point,
                       int input_zero_point_len, const int32_t* correction, const Int8Epilogue& epilogue) {
    const int batch = dims_output[0];
    const int oc_total = dims_output[1], out_h = dims_output[2], out_w = dims_output[3];
    const int ic_total = dims_input[1], height = dims_input[2], width = dims_input[3];
    const int oc_group = oc_total / group, ic_group = ic_total / group;

    for (int n = 0; n < batch; ++n) {
        for (int g = 0; g < group; ++g) {
            const int8_t* in = input + (static_cast<long>(n) * ic_total + g * ic_group) * height * width;
            for (int o = 0; o < oc_group; ++o) {
                const int oc = g * oc_group + o;
                const int8_t* w = weight + static_cast<long>(oc) * ic_group * kernel_y * kernel_x;
                // Unlike the output zero point, the weight and input zero points have no null
                // check, so the caller must pass both arrays, with length 1 or one entry per
                // channel.
                const int wzp = weight_zero_point[ChannelIndex(weight_zero_point_len, oc)];
                for (int oh = 0; oh < out_h; ++oh) {
                    for (int ow = 0; ow < out_w; ++ow) {
                        // Both factors can reach 255 in size once zero points are subtracted, so a
                        // product reaches 65025 and the int sum has room for 33025 of them before
                        // the bias.
                        int acc = 0;
                        for (int ky = 0; ky < kernel_y; ++ky) {
                            const int iy = oh * stride_y - pad_y + ky * dilation;
                            const bool y_in = iy >= 0 && iy < height;
                            // Without a correction a row outside the input adds nothing. With one,
                            // the row must still be walked, because its taps contribute the input
                            // zero point.
                            if (!y_in && !correction) continue;
                            for (int kx = 0; kx < kernel_x; ++kx) {
                                const int ix = ow * stride_x - pad_x + kx * dilation;
                                const bool in_xy = y_in && ix >= 0 && ix < width;
                                if (!in_xy && !correction) continue;
                                for (int ic = 0; ic < ic_group; ++ic) {
                                    // ic counts within the group, so the group's first channel is
                                    // added to reach the per-channel entry of the whole input.
                                    const int izp =
                                        input_zero_point[ChannelIndex(input_zero_point_len, g * ic_group + ic)];
                                    // The subtraction is done in int, so 127 - (-128) = 255 does
                                    // not wrap.
                                    const int wv = w[(ic * kernel_y + ky) * kernel_x + kx] - wzp;
                                    // This test also guards the read below: iy or ix may lie
                                    // outside the input here, and indexing with them would leave
                                    // the channel's plane.
                                    if (!in_xy) {
                                        acc += wv * izp;
                                        continue;
                                    }
                                    const int xv = in[(static_cast<long>(ic) * height + iy) * width + ix];
                                    // The two forms agree when correction[oc] is minus the sum of
                                    // wv * izp over all taps. With wv = 3, izp = 5 and xv = 9, one
                                    // gives 3 * (9 - 5) = 12 and the other 27 - 15 = 12; a padding
                                    // tap gives 15 - 15 = 0.
                                    acc += correction ? wv * xv : wv * (xv - izp);
                                }
                            }
                        }
                        // Correction and bias join the integer sum before the epilogue scales it,
                        // so both are in accumulator units.
                        if (correction) acc += correction[oc];
                        if (bias) acc += bias[oc];
                        const long p = ((static_cast<long>(n) * oc_total + oc) * out_h + oh) * out_w + ow;
                        output[p] = epilogue(acc, oc, p);
                    }
                }
            }
        }
    }
}

}  // namespace

// The form that does the work for both overloads: it packs the requantisation parameters into an
// Int8Epilogue and passes the rest to ConvInt8ZeroPoint. The pointer casts are fixed to int8 and
// int32 and do not follow Tw, Tacc or Tout.
template <typename Tin, typename Tw, typename Tacc, typename Tout>
void NaiveConvBias(const void* input, void* output, const void* weight, const void* bias, DimsVector dims_input,
                   DimsVector dims_output, int stride_y, int stride_x, int kernel_y, int kernel_x, int pad_y, int pad_x,
                   int group, int dilation, int activation_type, const float* scale, int scale_len,
                   const int8_t* weight_zero_point, int weight_zero_point_len, const int8_t* input_zero_point,
                   int input_zero_point_len, const int8_t* output_zero_point, int output_zero_point_len,
                   const int32_t* correction, const int8_t* relu6_max, int relu6_max_len, int fusion_type,
                   const void* add_input, const float* add_scale, const int8_t* add_zero_point) {
    static_assert(std::is_same<Tin, int8_t>::value, "zero-point convolution is int8 only");
    // clip_branch is true, so activation type 2 reads relu6_max, which must then be non-null.
    const Int8Epilogue epilogue{
        activation_type, scale,          scale_len,         relu6_max,
        relu6_max_len,   true,           fusion_type,       static_cast<const int8_t*>(add_input),
        add_scale,       add_zero_point, output_zero_point, output_zero_point_len};
    ConvInt8ZeroPoint(static_cast<const int8_t*>(input), static_cast<int8_t*>(output),
                      static_cast<const int8_t*>(weight), static_cast<const int32_t*>(bias), dims_input, dims_output,
                      stride_y, stride_x, kernel_y, kernel_x, pad_y, pad_x, group, dilation, weight_zero_point,
                      weight_zero_point_len, input_zero_point, input_zero_point_len, correction, epilogue);
}

// Forwards to the overload above, which has one more parameter; that extra argument, the null
// correction, is what selects it.
template <typename Tin, typename Tw, typename Tacc, typename Tout>
void NaiveConvBias(const void* input, void* output, const void* weight, const void* bias, DimsVector dims_input,
                   DimsVector dims_output, int stride_y, int stride_x, int kernel_y, int kernel_x, int pad_y, int pad_x,
                   int group, int dilation, int activation_type, const float* scale, int scale_len,
                   const int8_t* weight_zero_point, int weight_zero_point_len, const int8_t* input_zero_point,
                   int input_zero_point_len, const int8_t* output_zero_point, int output_zero_point_len,
                   const int8_t* relu6_max, int relu6_max_len, int fusion_type, const void* add_input,
                   const float* add_scale, const int8_t* add_zero_point) {
    // Without a correction the padding taps are skipped.
    NaiveConvBias<Tin, Tw, Tacc, Tout>(input, output, weight, bias, dims_input, dims_output, stride_y, stride_x,
                                       kernel_y, kernel_x, pad_y, pad_x, group, dilation, activation_type, scale,
                                       scale_len, weight_zero_point, weight_zero_point_len, input_zero_point,
                                       input_zero_point_len, output_zero_point, output_zero_point_len, nullptr,
                                       relu6_max, relu6_max_len, fusion_type, add_input, add_scale, add_zero_point);
}

template <typename Tin, typename Tw, typename Tacc, typename Tout>
void NaiveConv1D(const void* input_ptr, void* output_ptr, const void* weight_ptr, const void* bias_ptr,
                 DimsVector dims_input, DimsVector dims_output, int stride, int kernel, int pad, int group,
                 int dilation, int activation_type, const float* scale, int scale_len, int fusion_type,
                 const void* add_input, const float* add_scale) {
    // (N, C, L) is (N, C, 1, L) with a kernel of height 1: the 2-D loop then
    // visits the taps in the same order, so the sums are the same.
    const DimsVector input_2d = {dims_input[0], dims_input[1], 1, dims_input[2]};
    const DimsVector output_2d = {dims_output[0], dims_output[1], 1, dims_output[2]};
    // The added axis gets stride 1, kernel 1 and padding 0, so its only tap is row 0. The shared
    // dilation has no effect there, since it is multiplied by ky = 0.
    NaiveConv<Tin, Tw, Tacc, Tout>(input_ptr, output_ptr, weight_ptr, bias_ptr, input_2d, output_2d, 1, stride, 1,
                                   kernel, 0, pad, group, dilation, activation_type, scale, scale_len, nullptr, 0,
                                   fusion_type, add_input, add_scale);
}

// Same scheme as NaiveConv with a depth axis and a separate dilation for each axis. Weights are
// ordered by output channel, input channel of the group, then kernel depth, height and width.
template <typename Tin, typename Tw, typename Tacc, typename Tout>
void NaiveConv3D(const void* input_ptr, void* output_ptr, const void* weight_ptr, const void* bias_ptr,
                 DimsVector dims_input, DimsVector dims_output, int stride_d, int stride_h, int stride_w, int kernel_d,
                 int kernel_h, int kernel_w, int pad_d, int pad_h, int pad_w, int group, int dilation_d, int dilation_h,
                 int dilation_w, int activation_type, const float* scale, int scale_len, int fusion_type,
                 const void* add_input, const float* add_scale) {
    const Tin* input = static_cast<const Tin*>(input_ptr);
    Tout* output = static_cast<Tout*>(output_ptr);
    const Tw* weight = static_cast<const Tw*>(weight_ptr);
    const Tacc* bias = static_cast<const Tacc*>(bias_ptr);
    const int batch = dims_output[0];
    const int oc_total = dims_output[1], out_d = dims_output[2], out_h = dims_output[3], out_w = dims_output[4];
    const int ic_total = dims_input[1], depth = dims_input[2], height = dims_input[3], width = dims_input[4];
    const int oc_group = oc_total / group, ic_group = ic_total / group;
    // Cells in one input channel, the step between channels in the index below. For depth 4,
    // height 5 and width 6 it is 120, and cell (1, 2, 3) of a channel sits at (1 * 5 + 2) * 6 + 3
    // = 45.
    const long plane = static_cast<long>(depth) * height * width;
    const int ksize = kernel_d * kernel_h * kernel_w;
    // The 3-D int8 form has no clipped-ReLU branch.
    const Int8Epilogue epilogue{
        activation_type, scale,   scale_len, nullptr, 0, false, fusion_type, static_cast<const int8_t*>(add_input),
        add_scale,       nullptr, nullptr,   0};

    for (int n = 0; n < batch; ++n) {
        for (int g = 0; g < group; ++g) {
            const Tin* in = input + (static_cast<long>(n) * ic_total + g * ic_group) * plane;
            for (int o = 0; o < oc_group; ++o) {
                const int oc = g * oc_group + o;
                const Tw* w = weight + static_cast<long>(oc) * ic_group * ksize;
                for (int od = 0; od < out_d; ++od) {
                    for (int oh = 0; oh < out_h; ++oh) {
                        for (int ow = 0; ow < out_w; ++ow) {
                            Tacc acc = 0;
                            // Here the input channel is the outermost tap loop, while NaiveConv
                            // has it innermost. Float sums are therefore added in another order,
                            // and a 3-D call with depth 1 need not match the 2-D result bit for
                            // bit.
                            for (int ic = 0; ic < ic_group; ++ic) {
                                for (int kd = 0; kd < kernel_d; ++kd) {
                                    const int id = od * stride_d - pad_d + kd * dilation_d;
                                    if (id < 0 || id >= depth) continue;
                                    for (int kh = 0; kh < kernel_h; ++kh) {
                                        const int ih = oh * stride_h - pad_h + kh * dilation_h;
                                        if (ih < 0 || ih >= height) continue;
                                        for (int kw = 0; kw < kernel_w; ++kw) {
                                            const int iw = ow * stride_w - pad_w + kw * dilation_w;
                                            if (iw < 0 || iw >= width) continue;
                                            acc +=
                                                static_cast<Tacc>(
                                                    in[ic * plane + (static_cast<long>(id) * height + ih) * width +
                                                       iw]) *
                                                static_cast<Tacc>(w[ic * ksize + (kd * kernel_h + kh) * kernel_w + kw]);
                                        }
                                    }
                                }
                            }
                            // Flat NCDHW position, the same index the epilogue uses for the added
                            // input.
                            const long p =
                                (((static_cast<long>(n) * oc_total + oc) * out_d + od) * out_h + oh) * out_w + ow;
                            output[p] = FinishOutput<Tacc, Tout>(acc, bias, oc, p, activation_type, epilogue);
                        }
                    }
                }
            }
        }
    }
}

// Emits the 2-D and 3-D forms for one set of types. The parameter lists repeat the declarations in
// the header, so a change to either signature has to be made here too.
#define KRN_NAIVE_CONV_INSTANCE(Tin, Tw, Tacc, Tout)                                                                   \
    template void NaiveConv<Tin, Tw, Tacc, Tout>(const void*, void*, const void*, const void*, DimsVector, DimsVector, \
                                                 int, int, int, int, int, int, int, int, int, const float*, int,       \
                                                 const int8_t*, int, int, const void*, const float*);                  \
    template void NaiveConv3D<Tin, Tw, Tacc, Tout>(const void*, void*, const void*, const void*, DimsVector,           \
                                                   DimsVector, int, int, int, int, int, int, int, int, int, int, int,  \
                                                   int, int, int, const float*, int, int, const void*, const float*);

// In the bfloat16 row the accumulator is float: each input is widened when it is read, and only
// the finished output is narrowed.
KRN_NAIVE_CONV_INSTANCE(float, float, float, float)
KRN_NAIVE_CONV_INSTANCE(bfp16_struct, float, float, bfp16_struct)
KRN_NAIVE_CONV_INSTANCE(int8_t, int8_t, int, int8_t)
#undef KRN_NAIVE_CONV_INSTANCE

template void NaiveConv1D<float, float, float, float>(const void*, void*, const void*, const void*, DimsVector,
                                                      DimsVector, int, int, int, int, int, int, const float*, int, int,
                                                      const void*, const float*);

// Both overloads have the same template arguments, so only the parameter list tells the instances
// apart; this one is without the correction.
template void NaiveConvBias<int8_t, int8_t, int, int8_t>(const void*, void*, const void*, const void*, DimsVector,
                                                         DimsVector, int, int, int, int, int, int, int, int, int,
                                                         const float*, int, const int8_t*, int, const int8_t*, int,
                                                         const int8_t*, int, const int8_t*, int, int, const void*,
                                                         const float*, const int8_t*);
// The const int32_t* after the output zero point and its length marks the overload with the
// correction.
template void NaiveConvBias<int8_t, int8_t, int, int8_t>(const void*, void*, const void*, const void*, DimsVector,
                                                         DimsVector, int, int, int, int, int, int, int, int, int,
                                                         const float*, int, const int8_t*, int, const int8_t*, int,
                                                         const int8_t*, int, const int32_t*, const int8_t*, int, int,
                                                         const void*, const float*, const int8_t*);

}  // namespace krni
