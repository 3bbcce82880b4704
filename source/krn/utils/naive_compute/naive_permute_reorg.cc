/*
 * Element-by-element layout changes: a general axis permutation, and a move of values between
 * channels and spatial blocks. Both compute a source and a destination offset for each element,
 * and neither works in place, because elements are written while others are still to be read.
 */
#include "krn/core/macro.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {

// Here dims are the output's extents, and count must not exceed their product. Each output index
// is split into coordinates, last axis fastest, and order[j] names the input axis that output axis
// j walks. Transposing 2 x 3 uses dims (3, 2), order (1, 0) and input steps (3, 1): output 3 has
// coordinates (1, 1) and reads input 1 * 3 + 1 * 1 = 4.
template <typename T>
void NaivePermute(int count, DimsVector dims, const T* input, const std::vector<int>& order,
                  const std::vector<int>& input_step, const std::vector<int>& output_step, int num_axes, T* output) {
    for (int i = 0; i < count; ++i) {
        long rest = i;
        long offset = 0;
        for (int j = num_axes - 1; j >= 0; --j) {
            const long coordinate = rest % dims[j];
            rest /= dims[j];
            offset += coordinate * input_step[order[j]];
        }
        output[i] = input[offset];
    }
}

// Callers in other source files can link only against the element types instantiated here.
template void NaivePermute<float>(int, DimsVector, const float*, const std::vector<int>&, const std::vector<int>&,
                                  const std::vector<int>&, int, float*);
template void NaivePermute<int8_t>(int, DimsVector, const int8_t*, const std::vector<int>&, const std::vector<int>&,
                                   const std::vector<int>&, int, int8_t*);
template void NaivePermute<half_float::half>(int, DimsVector, const half_float::half*, const std::vector<int>&,
                                             const std::vector<int>&, const std::vector<int>&, int, half_float::half*);
template void NaivePermute<int32_t>(int, DimsVector, const int32_t*, const std::vector<int>&, const std::vector<int>&,
                                    const std::vector<int>&, int, int32_t*);
template void NaivePermute<int64_t>(int, DimsVector, const int64_t*, const std::vector<int>&, const std::vector<int>&,
                                    const std::vector<int>&, int, int64_t*);

// Width, height and channel describe the deep side in both directions; the other side has channel
// / stride² channels and both spatial extents multiplied by stride. Forward goes from deep to
// wide, otherwise the same mapping runs backwards. The channel count must be a non-zero multiple
// of stride².
void NaiveReorg(const float* input, int width, int height, int channel, int batch, int stride, int forward, int mode,
                float* output) {
    if (mode != 0 && mode != 1) {
        // One line for the call, not one per element: a bad model must not flood the log.
        LOGE("Naive Reorg do not support mode\n");
        return;
    }
    const int area = stride * stride;
    const int depth = channel / area;
    for (int b = 0; b < batch; ++b) {
        for (int j = 0; j < channel; ++j) {
            // Mode 0 stores the channels of one block position together, mode 1 the block
            // positions of one channel. With 8 channels and stride 2, j = 5 goes to channel 1 in
            // both, at block row 1, column 0 in mode 0 and row 0, column 1 in mode 1.
            const int c2 = mode == 0 ? j % depth : j / area;
            const int offset = mode == 0 ? j / depth : j % area;
            const int r = offset / stride, q = offset % stride;
            for (int k = 0; k < height; ++k) {
                for (int l = 0; l < width; ++l) {
                    const long e = ((static_cast<long>(b) * channel + j) * height + k) * width + l;
                    // Flattened offset of row k * stride + r and column l * stride + q on the wide
                    // side.
                    const long f =
                        ((((static_cast<long>(b) * depth + c2) * height + k) * stride + r) * width + l) * stride + q;
                    if (forward) {
                        output[f] = input[e];
                    } else {
                        output[e] = input[f];
                    }
                }
            }
        }
    }
}

}  // namespace krni
