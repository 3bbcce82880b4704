#ifndef KRN_DEVICE_CPU_ACC_CPU_EINSUM_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_EINSUM_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/cpu_layer_acc.h"

namespace krni {

// Two-operand Einsum on float data, following the plan the layer's shape
// inference leaves in its EinsumLayerParam: both operands permuted into one
// label order (output labels first), labels of the first operand alone summed
// away, then a broadcasting product with the shared labels summed, or a dot
// product when every label is contracted.
class CpuEinsumLayerAcc : public CpuLayerAcc {
public:
    // Float, which Forward computes: the layer refuses others (quantised
    // int8) when the instance is made.
    bool ComputesDataType(DataType data_type) override { return data_type == DATA_TYPE_FLOAT; }
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // 0x4000 "Error: EinsumLayerParam is nil"; 0x4000 "Error: Einsum supports
    // two operands only"; 0x4000 "Error: CpuEinsumLayerAcc layer acc dont
    // support datatype" for non-float blobs; 0x1000 "Error: EinsumLayerParam is
    // invalid" for a plan that does not fit the operands or the output.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_EINSUM_LAYER_ACC_H_
