#ifndef KRN_DEVICE_CPU_ACC_CPU_SOFTMAX_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_SOFTMAX_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/cpu_layer_acc.h"

namespace krni {

// Kinds that work along one axis, viewing the tensor as (outer, channels,
// inner). Each reads input 0 and writes output 0; Reshape does nothing.
// `computes` (of data_type) is the ComputesDataType the layer asks when the
// instance is made: Forward computes every type it lets through.
#define DECLARE_CPU_AXIS_ACC(class_name, computes)                                                    \
    class class_name : public CpuLayerAcc {                                                           \
    public:                                                                                           \
        bool ComputesDataType(DataType data_type) override { return computes; }                       \
        Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override; \
        Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override; \
    }

// exp(x - max) / sum along the axis (a negative one counted from the end);
// float only, 0x1000 "softmax axis is invalid" for an axis outside -rank ..
// rank - 1 (every axis of rank 0), which the layer refuses first.
DECLARE_CPU_AXIS_ACC(CpuSoftMaxLayerAcc, data_type == DATA_TYPE_FLOAT);
// x - max - log(sum of exp(x - max)), finite for finite x even where the
// softmax underflows to 0; as softmax otherwise.
DECLARE_CPU_AXIS_ACC(CpuLogSoftMaxLayerAcc, data_type == DATA_TYPE_FLOAT);
// First index of the maximum (mode != 0) or minimum along the axis, as int32.
DECLARE_CPU_AXIS_ACC(CpuArgMaxOrMinLayerAcc, data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_INT32);

#undef DECLARE_CPU_AXIS_ACC

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_SOFTMAX_LAYER_ACC_H_
