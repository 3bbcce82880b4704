#ifndef KRN_DEVICE_CPU_ACC_CPU_TOPK_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_TOPK_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// A position along the axis and its value.
template <typename T>
struct topk_record {
    int position;
    T value;
};

// Orderings of records by value only (positions never decide).
template <typename T>
bool compare_greater(topk_record<T> a, topk_record<T> b) {
    return a.value > b.value;
}
template <typename T>
bool compare_less(topk_record<T> a, topk_record<T> b) {
    return a.value < b.value;
}

// The min(k, extent) largest (`largest` non-zero) or smallest values along
// `axis` of float or int32 input 0, values to output 0 and positions (int32)
// to output 1: ordered (descending for largest) when `sorted`, else in the
// heap's pop order. InferRuntimeOutputShape takes k from an int32 input 1.
// 0x1000 for a missing record, not two outputs, an axis outside the rank,
// k below 1 or outputs too small; 0x4000 for other data types.
DECLARE_CPU_RUNTIME_SHAPE_ACC_COMPUTING(CpuTopKLayerAcc, data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_INT32);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_TOPK_LAYER_ACC_H_
