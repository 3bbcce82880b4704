#ifndef KRN_DEVICE_CPU_ACC_CPU_ACTIVATION_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_ACTIVATION_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/cpu_layer_acc.h"

namespace krni {

// Activations with a Forward of their own. Each reads input 0 in the output's
// data type and writes output 0; Reshape does nothing. `computes` (of
// data_type) is the ComputesDataType the layer asks when the instance is
// made: Forward computes every type it lets through.
#define DECLARE_CPU_ACTIVATION_ACC(class_name, computes)                                              \
    class class_name : public CpuLayerAcc {                                                           \
    public:                                                                                           \
        bool ComputesDataType(DataType data_type) override { return computes; }                       \
        Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override; \
        Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override; \
    }

// max(x, 0) on float, bfloat16 and int8 (NaN and -0 stay); 0x6004 otherwise.
DECLARE_CPU_ACTIVATION_ACC(CpuReluLayerAcc,
                           data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_BFP16 || data_type == DATA_TYPE_INT8);
// clamp(x, 0, 6) on float (NaN stays) and on unscaled int8; 0x4000 otherwise.
DECLARE_CPU_ACTIVATION_ACC(CpuRelu6LayerAcc, data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_INT8);
// 0.5 x (1 + erf(x / sqrt(2))) on float (0 where 1 + erf is 0, -inf
// included); 0x6004 otherwise.
DECLARE_CPU_ACTIVATION_ACC(CpuGeluLayerAcc, data_type == DATA_TYPE_FLOAT);
// x0 * clamp(x1 * alpha + beta, 0, 1) (0 where the gate is 0, an infinite
// x0 included), x1 (input 1, else input 0) broadcast
// over the first four dims; float only and rank 4 at most (0x1000 otherwise;
// Reshape refuses a higher rank with CpuDeviceRefusal in a normal run).
DECLARE_CPU_ACTIVATION_ACC(CpuHardSwishLayerAcc, data_type == DATA_TYPE_FLOAT);

#undef DECLARE_CPU_ACTIVATION_ACC

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_ACTIVATION_LAYER_ACC_H_
