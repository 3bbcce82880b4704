/*
 * Combines operand arrays element by element into one output, for float, int32 and byte data. The
 * broadcasting kernels all go through ForEachBroadcast, which turns each output position into one
 * offset per operand; Fold, the comparison and the selection differ only in what they do with
 * those offsets. The quantised kernels go through Int8Fold instead, which needs equal shapes and
 * works in float between a dequantise and a store callback. Pointers arrive untyped and are cast
 * without a check, so the caller must choose the kernel that matches the data.
 * CheckBroadcastOperands has to accept the shapes before a broadcasting kernel runs.
 */
#include "krn/device/cpu/acc/cpu_binary_kernels.h"

#include <cstring>

#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/naive_compute/float2int8.h"
#include "krn/utils/nan_rule.h"

namespace krni {

namespace {

// Walks the output in row-major order and calls visit(output_offset, offsets)
// with the element offset of every operand; the index is advanced like an
// odometer so no coordinate list is rebuilt per element.
template <typename Visit>
void ForEachBroadcast(const std::vector<DimsVector>& shapes, const DimsVector& out_dims, Visit visit) {
    // The operand rank must not exceed this rank, or the aligned dim computed below would be
    // negative and index outside the tables.
    const int rank  = static_cast<int>(out_dims.size());
    const int count = DimsVectorUtils::Count(out_dims);
    const size_t n  = shapes.size();
    // Per operand and output dim: the operand's extent and stride there (0
    // extent where the operand has no such dim).
    std::vector<std::vector<int>> extents(n, std::vector<int>(rank, 0));
    // Strides count elements, not bytes, because the visitors index typed pointers.
    std::vector<std::vector<int>> strides(n, std::vector<int>(rank, 0));
    for (size_t k = 0; k < n; ++k) {
        const DimsVector& s = shapes[k];
        const int r         = static_cast<int>(s.size());
        int stride          = 1;
        // Going from the last dim outwards lets the stride grow as the product of the dims already
        // passed. Shape {3, 1} under output {2, 3, 4} gets extents {0, 3, 1}, with stride 1 for
        // both of its own dims.
        for (int j = r - 1; j >= 0; --j) {
            const int d   = rank - r + j;
            extents[k][d] = s[j];
            strides[k][d] = stride;
            stride *= s[j];
        }
    }
    std::vector<int> index(rank, 0);
    std::vector<int> offsets(n, 0);
    for (int o = 0; o < count; ++o) {
        for (size_t k = 0; k < n; ++k) {
            int offset = 0;
            for (int d = 0; d < rank; ++d) {
                // A dim the operand lacks has extent 0 and adds nothing, so the operand repeats
                // along it.
                if (extents[k][d] > 0) {
                    // An extent of 2 under an output dim of 4 is read at 0, 1, 1, 1. For shape {3,
                    // 1} under {2, 3, 4}, output index (1, 2, 3) takes 2 from the middle dim and 0
                    // from the last, so the offset is 2.
                    const int i = index[d] < extents[k][d] ? index[d] : extents[k][d] - 1;
                    offset += i * strides[k][d];
                }
            }
            offsets[k] = offset;
        }
        visit(o, offsets);
        // The last dim moves fastest, and a dim that reaches its end resets and carries to the
        // left. In output {2, 3}, index (0, 2) becomes (1, 0). The final element wraps the index
        // back to all zeros, and the count ends the walk.
        for (int d = rank - 1; d >= 0; --d) {
            if (++index[d] < out_dims[d]) {
                break;
            }
            index[d] = 0;
        }
    }
}

// T must be the element type of the output and of every operand. Taking the op as a template
// parameter lets the fixed kernels pass a lambda directly, without a std::function call per
// element.
template <typename T, typename Op>
void Fold(const std::vector<void*>& ptrs, const std::vector<DimsVector>& shapes, void* output,
          const DimsVector& out_dims, const Op& op) {
    T* out = static_cast<T*>(output);
    ForEachBroadcast(shapes, out_dims, [&](int o, const std::vector<int>& offsets) {
        // The first operand seeds the result, so at least one is required, and a single operand is
        // simply broadcast into the output.
        T result = static_cast<const T*>(ptrs[0])[offsets[0]];
        for (size_t k = 1; k < ptrs.size(); ++k) {
            // The running result is the left argument, which matters for subtraction and division:
            // 10, 3, 2 under subtraction gives (10 - 3) - 2 = 5.
            result = op(result, static_cast<const T*>(ptrs[k])[offsets[k]]);
        }
        out[o] = result;
    });
}

// Scale or zero point k of a list (entry 0 for every channel when scale_count is 1).
inline int ChannelEntry(int scale_count, int c) {
    // With a count other than 1 the channel is the index, so every scale or zero point list, the
    // output's included, must hold an entry per channel.
    return scale_count == 1 ? 0 : c;
}

// The callbacks hold all that differs between the variants with and without zero points:
// dequantise(i, k, q) turns operand i's byte into a float, and store(offset, k, v) requantises and
// writes the result.
template <typename Dequantise, typename Store>
void Int8Fold(const std::vector<void*>& ptrs, int scale_count, const DimsVector& dims,
              const std::function<float(float, float)>& op, Dequantise dequantise, Store store) {
    // The first two dims are read directly, so the rank must be at least 2.
    const int batch    = dims[0];
    const int channels = dims[1];
    const int plane    = DimsVectorUtils::Count(dims, 2, 4);
    for (int n = 0; n < batch; ++n) {
        for (int c = 0; c < channels; ++c) {
            const int k = ChannelEntry(scale_count, c);
            for (int p = 0; p < plane; ++p) {
                // One offset serves all operands and the output, which is why their shapes must be
                // equal. For dims {2, 3, 4, 5} the plane is 20, and n = 1, c = 2, p = 7 gives (1 *
                // 3 + 2) * 20 + 7 = 107.
                const int offset = (n * channels + c) * plane + p;
                // The result stays in float across all operands and is requantised once at the
                // end, so intermediate sums are not limited to the int8 range.
                float result     = dequantise(0, k, static_cast<const int8_t*>(ptrs[0])[offset]);
                for (size_t i = 1; i < ptrs.size(); ++i) {
                    result = op(result, dequantise(i, k, static_cast<const int8_t*>(ptrs[i])[offset]));
                }
                store(offset, k, result);
            }
        }
    }
}

}  // namespace

Status CheckBroadcastOperands(const std::vector<DimsVector>& input_shapes, const DimsVector& output_dims) {
    // With an empty output the walk visits nothing, so empty operands do no harm and are let
    // through.
    const bool output_empty = DimsVectorUtils::Count(output_dims) <= 0;
    for (const DimsVector& shape : input_shapes) {
        // Shape {2, 3, 4} against output {3, 4} would place its first dim at -1 in the trailing
        // alignment.
        if (shape.size() > output_dims.size()) {
            return Status(KRNERR_LAYER_ERR, "CpuBinaryLayerAcc operand rank exceeds output rank");
        }
        if (!output_empty && DimsVectorUtils::Count(shape) <= 0) {
            return Status(KRNERR_LAYER_ERR, "CpuBinaryLayerAcc operand has no element");
        }
    }
    return Status();
}

void CPU_ELEWISE(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes, void* output,
                 DimsVector output_dims, std::function<float(float, float)> op) {
    Fold<float>(input_ptrs, input_shapes, output, output_dims, op);
}

void CPU_ELEWISE_INT32(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes,
                       void* output, DimsVector output_dims, std::function<int(int, int)> op) {
    Fold<int>(input_ptrs, input_shapes, output, output_dims, op);
}

void CPU_ELEWISE_INT8(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes, void* output,
                      DimsVector output_dims, std::function<char(char, char)> op) {
    // Bytes reach the op as stored; no scale or zero point is applied on this path.
    Fold<char>(input_ptrs, input_shapes, output, output_dims, op);
}

void CPU_MIN(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes, void* output,
             DimsVector output_dims) {
    Fold<float>(input_ptrs, input_shapes, output, output_dims, KeepNanMin);
}

void CPU_MAX(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes, void* output,
             DimsVector output_dims) {
    Fold<float>(input_ptrs, input_shapes, output, output_dims, KeepNanMax);
}

void CPU_MUL(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes, void* output,
             DimsVector output_dims) {
    Fold<float>(input_ptrs, input_shapes, output, output_dims, [](float a, float b) { return a * b; });
}

void CPU_ADD(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes, void* output,
             DimsVector output_dims) {
    Fold<float>(input_ptrs, input_shapes, output, output_dims, [](float a, float b) { return a + b; });
}

void CPU_DIV(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes, void* output,
             DimsVector output_dims) {
    // Division follows IEEE float rules: 6 / 0 gives infinity and 0 / 0 gives NaN.
    Fold<float>(input_ptrs, input_shapes, output, output_dims, [](float a, float b) { return a / b; });
}

void CPU_SUB(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes, void* output,
             DimsVector output_dims) {
    Fold<float>(input_ptrs, input_shapes, output, output_dims, [](float a, float b) { return a - b; });
}

void CPU_SQUARED_DIFFERENCE(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes,
                            void* output, DimsVector output_dims) {
    // With more than two operands the squared result feeds the next step: 5, 2, 1 gives (5 - 2)^2
    // = 9, then (9 - 1)^2 = 64.
    Fold<float>(input_ptrs, input_shapes, output, output_dims, [](float a, float b) {
        const float d = a - b;
        return d * d;
    });
}

template <typename T>
void CPU_COMPARE(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes, void* output,
                 DimsVector output_dims, std::function<char(T, T)> op) {
    char* out = static_cast<char*>(output);
    ForEachBroadcast(input_shapes, output_dims, [&](int o, const std::vector<int>& offsets) {
        // Exactly operands 0 and 1 are compared, so both must be present. There is no fold, since
        // the result is a byte and not a T.
        out[o] = op(static_cast<const T*>(input_ptrs[0])[offsets[0]], static_cast<const T*>(input_ptrs[1])[offsets[1]]);
    });
}

// The template body lives in this source file, so other files can link only to the types
// instantiated here. A further operand type needs its own line.
template void CPU_COMPARE<float>(const std::vector<void*>&, const std::vector<DimsVector>&, void*, DimsVector,
                                 std::function<char(float, float)>);
template void CPU_COMPARE<int>(const std::vector<void*>&, const std::vector<DimsVector>&, void*, DimsVector,
                               std::function<char(int, int)>);
template void CPU_COMPARE<int8_t>(const std::vector<void*>&, const std::vector<DimsVector>&, void*, DimsVector,
                                  std::function<char(int8_t, int8_t)>);

void CPU_SELECT(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes, void* output,
                DimsVector output_dims, std::function<int(int, int, char)> op) {
    // Values travel as 32-bit words, so the op can pass on any 4-byte element with its bits
    // unchanged. The condition is operand 2, read as single bytes but broadcast like the others.
    int* out = static_cast<int*>(output);
    ForEachBroadcast(input_shapes, output_dims, [&](int o, const std::vector<int>& offsets) {
        out[o] = op(static_cast<const int*>(input_ptrs[0])[offsets[0]], static_cast<const int*>(input_ptrs[1])[offsets[1]],
                    static_cast<const char*>(input_ptrs[2])[offsets[2]]);
    });
}

void CPU_INT8_CALCULATE(const std::vector<void*>& input_ptrs, const std::vector<float*>& input_scales,
                        int scale_count, void* output, float* output_scale, DimsVector dims,
                        std::function<float(float, float)> op) {
    int8_t* out = static_cast<int8_t*>(output);
    // Adding 50 at scale 0.1 and 20 at scale 0.2 gives 5 + 4 = 9, and an output scale of 0.1
    // passes 90 to float2int8. Output scales must not be 0, as they are divisors.
    Int8Fold(
        input_ptrs, scale_count, dims, op,
        [&](size_t i, int k, int8_t q) { return static_cast<float>(q) * input_scales[i][k]; },
        [&](int offset, int k, float v) { out[offset] = float2int8(v / output_scale[k]); });
}

void CPU_INT8_BIAS_CALCULATE(const std::vector<void*>& input_ptrs, const std::vector<float*>& input_scales,
                             const std::vector<int8_t*>& input_zero_points, int scale_count, void* output,
                             float* output_scale, int8_t* output_zero_point, DimsVector dims,
                             std::function<float(float, float)> op) {
    int8_t* out = static_cast<int8_t*>(output);
    // Adding q = 30 (zero point 10, scale 0.5) and q = -6 (zero point -10, scale 0.25) gives 10 +
    // 1 = 11. With output zero point -5 and scale 0.5, the value stored is -5 + 22 = 17.
    Int8Fold(
        input_ptrs, scale_count, dims, op,
        [&](size_t i, int k, int8_t q) {
            // The difference is taken in float because it can leave the int8 range: 127 - (-128)
            // is 255.
            return (static_cast<float>(q) - static_cast<float>(input_zero_points[i][k])) * input_scales[i][k];
        },
        [&](int offset, int k, float v) {
            // The zero point is in output steps, so it is added after the division, and float2int8
            // then converts the complete sum.
            out[offset] = float2int8(static_cast<float>(output_zero_point[k]) + v / output_scale[k]);
        });
}

// This overload shares its name with the float kernel; the second argument, scales here and shapes
// there, selects between them.
void CPU_ADD(const std::vector<void*>& input_ptrs, const std::vector<float*>& input_scales, int scale_count,
             void* output, float* output_scale, DimsVector dims) {
    CPU_INT8_CALCULATE(input_ptrs, input_scales, scale_count, output, output_scale, dims,
                       [](float a, float b) { return a + b; });
}

// Later operands are subtracted from the first in real units, so inputs with different scales can
// be mixed.
void CPU_SUB(const std::vector<void*>& input_ptrs, const std::vector<float*>& input_scales, int scale_count,
             void* output, float* output_scale, DimsVector dims) {
    CPU_INT8_CALCULATE(input_ptrs, input_scales, scale_count, output, output_scale, dims,
                       [](float a, float b) { return a - b; });
}

void CPU_ADD_BIAS(const std::vector<void*>& input_ptrs, const std::vector<float*>& input_scales,
                  const std::vector<int8_t*>& input_zero_points, int scale_count, void* output, float* output_scale,
                  int8_t* output_zero_point, DimsVector dims) {
    CPU_INT8_BIAS_CALCULATE(input_ptrs, input_scales, input_zero_points, scale_count, output, output_scale,
                            output_zero_point, dims, [](float a, float b) { return a + b; });
}

// Operand order counts here as well: the first operand is the one subtracted from, each with its
// own zero point removed beforehand.
void CPU_SUB_BIAS(const std::vector<void*>& input_ptrs, const std::vector<float*>& input_scales,
                  const std::vector<int8_t*>& input_zero_points, int scale_count, void* output, float* output_scale,
                  int8_t* output_zero_point, DimsVector dims) {
    CPU_INT8_BIAS_CALCULATE(input_ptrs, input_scales, input_zero_points, scale_count, output, output_scale,
                            output_zero_point, dims, [](float a, float b) { return a - b; });
}

}  // namespace krni
