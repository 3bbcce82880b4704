/*
 * Converts float tensors to int8 and back, with one scale for the whole tensor or one per channel,
 * and optionally a zero point. Each conversion is a small lambda given to a shared walker, which
 * supplies the element's offset and its scale slot, so the layout is worked out in one place.
 */
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {

namespace {

// Batch, channel and plane size of a quantised tensor; missing dims count as 1.
struct QuantShape {
    int batch;
    int channel;
    int plane;
};

QuantShape GetQuantShape(const DimsVector& dims) {
    return {DimsFunctionUtils::GetDim(dims, 0), DimsFunctionUtils::GetDim(dims, 1), DimsVectorUtils::Count(dims, 2)};
}

// Walks (n, c, position) and hands each element's offset and channel slot
// (0 for a single value) to `op`.
template <typename Op>
void ForEachQuantElement(const DimsVector& dims, int scale_len, Op op) {
    const QuantShape shape = GetQuantShape(dims);
    for (int n = 0; n < shape.batch; ++n) {
        for (int c = 0; c < shape.channel; ++c) {
            // A length other than 1 is indexed by channel, so the scale and zero point arrays then
            // need an entry per channel.
            const int slot = scale_len == 1 ? 0 : c;
            const long base = (static_cast<long>(n) * shape.channel + c) * shape.plane;
            for (int i = 0; i < shape.plane; ++i) {
                op(base + i, slot);
            }
        }
    }
}

}  // namespace

void NaiveQuant(const float* input, const float* scale, int scale_len, int8_t* output, DimsVector dims) {
    ForEachQuantElement(dims, scale_len, [&](long i, int slot) {
        const float s = scale[slot];
        // A zero scale writes 0 instead of dividing by it.
        output[i] = s == 0.0f ? 0 : float2int8(input[i] / s);
    });
}

void NaiveDequant(const int8_t* input, const float* scale, int scale_len, float* output, DimsVector dims) {
    ForEachQuantElement(dims, scale_len,
                        [&](long i, int slot) { output[i] = static_cast<float>(input[i]) * scale[slot]; });
}

void NaiveQuantBias(const float* input, const float* scale, const int8_t* zero_point, int scale_len, int8_t* output,
                    DimsVector dims) {
    ForEachQuantElement(dims, scale_len, [&](long i, int slot) {
        const float s = scale[slot];
        // The zero point is added before the conversion to int8: input 2.0, scale 0.5 and zero
        // point 3 pass 7.0 to float2int8.
        output[i] = s == 0.0f ? 0 : float2int8(static_cast<float>(zero_point[slot]) + input[i] / s);
    });
}

void NaiveDequantBias(const int8_t* input, const float* scale, const int8_t* zero_point, int scale_len, float* output,
                      DimsVector dims) {
    ForEachQuantElement(dims, scale_len, [&](long i, int slot) {
        // The difference is taken in float before scaling: 7 with zero point 3 and scale 0.5 gives
        // 2.0 back.
        output[i] = (static_cast<float>(input[i]) - static_cast<float>(zero_point[slot])) * scale[slot];
    });
}

}  // namespace krni
