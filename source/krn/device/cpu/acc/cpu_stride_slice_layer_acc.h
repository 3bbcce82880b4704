#ifndef KRN_DEVICE_CPU_ACC_CPU_STRIDE_SLICE_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_STRIDE_SLICE_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Strided slice over every axis, read by StrideSliceWalk (a second input's
// dims are the extents). Elements move at their type's width. 0x4000
// "Error: StrideSliceLayerParam is nil" without the record; 0x1000
// "StrideSliceLayer param is invalid" before anything is written for a
// record the walk refuses or an output of other dims than the walk's.
DECLARE_CPU_TENSOR_ACC(CpuStrideSliceLayerAcc);

// Copies output element o from input element sum_j (begins[j] + strides[j] x
// index_j(o)) x input stride j, at the element width; begins and strides are
// one per axis, outermost first, and must keep every source inside the input.
void StridedCopy(Blob* input, Blob* output, const std::vector<int>& begins, const std::vector<int>& strides);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_STRIDE_SLICE_LAYER_ACC_H_
