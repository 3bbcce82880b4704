#ifndef PLATFORM_METAL_KERNELS_METAL_KERNEL_RECORDS_H_
#define PLATFORM_METAL_KERNELS_METAL_KERNEL_RECORDS_H_

// Parameter records passed to the shader library's kernels: a wire format
// shared by the kernels and the engine's accelerations that fill them, so
// both include this one definition. Flat 32-bit words, no padding.

#include <cstdint>

// The default record of the Metal accelerations. Dims missing beyond the
// rank count as 1; only dim 3 is the width (later dims do not enter a size).
struct MetalDefaultParams {
    int32_t input_width;    // dim 3 of the input
    int32_t input_height;   // dim 2 of the input
    int32_t input_size;     // input_width * input_height
    int32_t input_slice;    // channel quads of the input, (dim 1 + 3) / 4
    int32_t output_width;
    int32_t output_height;
    int32_t output_size;
    int32_t output_slice;
    int32_t share_channel;  // 0 unless an acceleration sets it
    int32_t batch;          // dim 0 of the output
};
static_assert(sizeof(MetalDefaultParams) == 40, "the default record is ten words");

#endif  // PLATFORM_METAL_KERNELS_METAL_KERNEL_RECORDS_H_
