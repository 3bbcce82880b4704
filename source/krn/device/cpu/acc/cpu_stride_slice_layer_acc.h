#ifndef KRN_DEVICE_CPU_ACC_CPU_STRIDE_SLICE_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_STRIDE_SLICE_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Strided slice over every axis; the record lists begins, ends and strides
// innermost axis first. A negative begin or end counts from the end of its
// axis, an end of 0 means the end. Elements move at their type's width.
// 0x4000 "Error: StrideSliceLayerParam is nil" without the record; 0x1000
// "StrideSliceLayer param is invalid" before anything is written for lists
// shorter than the rank, a zero stride, or a slice whose first or last
// source index leaves its axis.
DECLARE_CPU_TENSOR_ACC(CpuStrideSliceLayerAcc);

// Copies output element o from input element sum_j (begins[j] + strides[j] x
// index_j(o)) x input stride j, at the element width; begins and strides are
// one per axis, outermost first, and must keep every source inside the input.
void StridedCopy(Blob* input, Blob* output, const std::vector<int>& begins, const std::vector<int>& strides);

// True when, for every axis, the first and last source indices of an output
// of these dims lie inside the input axis (an empty output reads nothing).
bool SliceStaysInside(const DimsVector& input_dims, const DimsVector& output_dims, const std::vector<int>& begins,
                      const std::vector<int>& strides);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_STRIDE_SLICE_LAYER_ACC_H_
