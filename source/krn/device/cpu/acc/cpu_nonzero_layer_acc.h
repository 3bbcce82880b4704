#ifndef KRN_DEVICE_CPU_ACC_CPU_NONZERO_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_NONZERO_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Coordinates of input 0's non-zero elements (any byte non-zero, so -0.0
// counts) as int32 columns of output 0, dims {rank, count}; any data type.
// 0x4000 for a type without a size or a non-int32 output, 0x1000 for an
// output with too few columns or no memory.
class CpuNonZeroLayerAcc : public CpuLayerAcc {
public:
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override { return Status(); }
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Output 0 dims {rank of input 0, number of non-zero elements}.
    Status InferRuntimeOutputShape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // Coordinate i of `index` to output[i x output_dims[1]].
    void PutDataIndex(int* output, DimsVector output_dims, DimsVector index);
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_NONZERO_LAYER_ACC_H_
