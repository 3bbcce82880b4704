/*
 * Fully connected kernels that flatten each batch item and take its dot product with one weight
 * row per output. The variants differ in arithmetic: the template accumulates in float, while the
 * int8 ones accumulate integers and scale once at the end, with or without zero points. In all of
 * them the batch and output counts come from the output dims, the row length comes from the input
 * dims after the first, and a null bias is skipped.
 */
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {

namespace {

// A length of 1 means one value shared by all channels, so c is ignored; with any other length the
// array must reach index c.
inline int ChannelIndex(int len, int c) {
    return len == 1 ? 0 : c;
}

}  // namespace

// The sum is kept in float whatever T is, so a narrower type is rounded once per output rather
// than at each step. Input dims of 2 x 3 x 4 x 4 give rows of 48 values.
template <typename T>
void NaiveFC(const T* input, T* output, const T* weight, const float* bias, DimsVector dims_input,
             DimsVector dims_output) {
    const int k_count = DimsVectorUtils::Count(dims_input, 1);
    const int batch = dims_output[0], out_count = dims_output[1];
    for (int n = 0; n < batch; ++n) {
        const T* in = input + static_cast<long>(n) * k_count;
        for (int o = 0; o < out_count; ++o) {
            const T* w = weight + static_cast<long>(o) * k_count;
            float sum = 0.0f;
            for (int k = 0; k < k_count; ++k) {
                sum += static_cast<float>(w[k]) * static_cast<float>(in[k]);
            }
            if (bias) sum += bias[o];
            output[static_cast<long>(n) * out_count + o] = static_cast<T>(sum);
        }
    }
}

// The template body is visible only in this source file, so each element type that callers
// elsewhere link against needs an instantiation here.
template void NaiveFC<float>(const float*, float*, const float*, const float*, DimsVector, DimsVector);
template void NaiveFC<bfp16_struct>(const bfp16_struct*, bfp16_struct*, const bfp16_struct*, const float*, DimsVector,
                                    DimsVector);

// The bias is added before scaling, so it must be in units of the raw integer sum. Inputs (2, -3)
// with weights (10, 4) give 8; a bias of 100 makes 108, and a scale of 0.5 passes 54 to
// float2int8.
void NaiveFC(const int8_t* input, int8_t* output, const int8_t* weight, const float* scale, int scale_len,
             const int32_t* bias, DimsVector dims_input, DimsVector dims_output) {
    const int k_count = DimsVectorUtils::Count(dims_input, 1);
    const int batch = dims_output[0], out_count = dims_output[1];
    for (int n = 0; n < batch; ++n) {
        const int8_t* in = input + static_cast<long>(n) * k_count;
        for (int o = 0; o < out_count; ++o) {
            const int8_t* w = weight + static_cast<long>(o) * k_count;
            int acc = 0;
            for (int k = 0; k < k_count; ++k) {
                acc += static_cast<int>(in[k]) * static_cast<int>(w[k]);
            }
            if (bias) acc += bias[o];
            output[static_cast<long>(n) * out_count + o] =
                float2int8(scale[ChannelIndex(scale_len, o)] * static_cast<float>(acc));
        }
    }
}

// The zero point arrays are read without a null test, unlike the bias. A weight of 5 with zero
// point 1 and an input of 10 with zero point -2 contribute 4 * 12 = 48.
void NaiveFCBias(const int8_t* input, int8_t* output, const int8_t* weight, const float* scale, int scale_len,
                 const int32_t* bias, const int8_t* weight_zero_point, const int8_t* input_zero_point,
                 const int8_t* output_zero_point, int weight_zero_point_len, int input_zero_point_len,
                 int output_zero_point_len, DimsVector dims_input, DimsVector dims_output) {
    const int k_count = DimsVectorUtils::Count(dims_input, 1);
    const int plane = DimsVectorUtils::Count(dims_input, 2);
    const int batch = dims_output[0], out_count = dims_output[1];
    for (int n = 0; n < batch; ++n) {
        const int8_t* in = input + static_cast<long>(n) * k_count;
        for (int o = 0; o < out_count; ++o) {
            const int8_t* w = weight + static_cast<long>(o) * k_count;
            const int wzp = weight_zero_point[ChannelIndex(weight_zero_point_len, o)];
            int acc = 0;
            for (int k = 0; k < k_count; ++k) {
                // Dividing by the plane size recovers the input channel of a flattened position:
                // with 3 x 4 x 4 items the plane is 16, so k = 20 lies in channel 1.
                const int izp = input_zero_point[ChannelIndex(input_zero_point_len, k / plane)];
                acc += (static_cast<int>(w[k]) - wzp) * (static_cast<int>(in[k]) - izp);
            }
            if (bias) acc += bias[o];
            // The output zero point is added after scaling, as it is in output units.
            const float ozp = static_cast<float>(output_zero_point[ChannelIndex(output_zero_point_len, o)]);
            output[static_cast<long>(n) * out_count + o] =
                float2int8(scale[ChannelIndex(scale_len, o)] * static_cast<float>(acc) + ozp);
        }
    }
}

}  // namespace krni
