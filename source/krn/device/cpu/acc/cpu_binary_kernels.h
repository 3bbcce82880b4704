#ifndef KRN_DEVICE_CPU_ACC_CPU_BINARY_KERNELS_H_
#define KRN_DEVICE_CPU_ACC_CPU_BINARY_KERNELS_H_

#include <cstdint>
#include <functional>
#include <vector>

#include "krn/core/common.h"
#include "krn/core/status.h"

namespace krni {

// Broadcasting reference kernels of the CPU device. Operands are dense
// row-major arrays aligned with the output on their trailing dims; an operand
// dim shorter than the output's is read at min(index, extent - 1), so extent 1
// broadcasts. Callers check operands with CheckBroadcastOperands first.

// 0x3000 when an operand has a higher rank than the output, or no element
// while the output has some (nothing to read).
Status CheckBroadcastOperands(const std::vector<DimsVector>& input_shapes, const DimsVector& output_dims);

// Left fold over the operands: out = op(op(x0, x1), x2) ...
void CPU_ELEWISE(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes, void* output,
                 DimsVector output_dims, std::function<float(float, float)> op);
void CPU_ELEWISE_INT32(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes,
                       void* output, DimsVector output_dims, std::function<int(int, int)> op);
void CPU_ELEWISE_INT8(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes, void* output,
                      DimsVector output_dims, std::function<char(char, char)> op);

// The float folds with a fixed op; a is the running result. Min and max give
// NaN where the running result or the operand is NaN (krn/utils/nan_rule.h).
void CPU_MIN(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes, void* output,
             DimsVector output_dims);
void CPU_MAX(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes, void* output,
             DimsVector output_dims);
void CPU_MUL(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes, void* output,
             DimsVector output_dims);
void CPU_ADD(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes, void* output,
             DimsVector output_dims);
void CPU_DIV(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes, void* output,
             DimsVector output_dims);
void CPU_SUB(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes, void* output,
             DimsVector output_dims);
void CPU_SQUARED_DIFFERENCE(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes,
                            void* output, DimsVector output_dims);

// Two operands of T compared into one byte per element (1 true, 0 false).
template <typename T>
void CPU_COMPARE(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes, void* output,
                 DimsVector output_dims, std::function<char(T, T)> op);

// Operands x, y and a byte condition: 32-bit words chosen by op(x, y, cond).
void CPU_SELECT(const std::vector<void*>& input_ptrs, const std::vector<DimsVector>& input_shapes, void* output,
                DimsVector output_dims, std::function<int(int, int, char)> op);

// Quantised int8 folds without broadcasting: every operand and the output
// have `dims` (rank >= 2; plane = dims[2] * dims[3] where they exist). Values
// are dequantised with input_scales[i][k] (k = 0 when scale_count is 1, else
// the channel), folded in float and requantised with float2int8.
void CPU_INT8_CALCULATE(const std::vector<void*>& input_ptrs, const std::vector<float*>& input_scales,
                        int scale_count, void* output, float* output_scale, DimsVector dims,
                        std::function<float(float, float)> op);
// As above with zero points: (q - zp) * scale in, zp + v / scale out.
void CPU_INT8_BIAS_CALCULATE(const std::vector<void*>& input_ptrs, const std::vector<float*>& input_scales,
                             const std::vector<int8_t*>& input_zero_points, int scale_count, void* output,
                             float* output_scale, int8_t* output_zero_point, DimsVector dims,
                             std::function<float(float, float)> op);
void CPU_ADD(const std::vector<void*>& input_ptrs, const std::vector<float*>& input_scales, int scale_count,
             void* output, float* output_scale, DimsVector dims);
void CPU_SUB(const std::vector<void*>& input_ptrs, const std::vector<float*>& input_scales, int scale_count,
             void* output, float* output_scale, DimsVector dims);
void CPU_ADD_BIAS(const std::vector<void*>& input_ptrs, const std::vector<float*>& input_scales,
                  const std::vector<int8_t*>& input_zero_points, int scale_count, void* output, float* output_scale,
                  int8_t* output_zero_point, DimsVector dims);
void CPU_SUB_BIAS(const std::vector<void*>& input_ptrs, const std::vector<float*>& input_scales,
                  const std::vector<int8_t*>& input_zero_points, int scale_count, void* output, float* output_scale,
                  int8_t* output_zero_point, DimsVector dims);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_BINARY_KERNELS_H_
