#ifndef KRN_DEVICE_CPU_ACC_CPU_MAT_MUL_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_MAT_MUL_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/cpu_layer_acc.h"

namespace krni {

// Batched float matrix product C = A x B over the operand dims the layer's
// shape inference keeps in its MatMulLayerParam. Either operand may be the
// layer's constant (MatMulLayerResource) when the layer has one input. Batch
// dims broadcast against each other aligned right, an extent of 1 serving
// every output batch. Products and sums run in double, rounded once.
class CpuMatMulLayerAcc : public CpuLayerAcc {
public:
    ~CpuMatMulLayerAcc() override;

    // Float, which Forward computes: the layer refuses others (quantised
    // int8) when the instance is made.
    bool ComputesDataType(DataType data_type) override { return data_type == DATA_TYPE_FLOAT; }

    // With one input, copies the constant operand as float (half converted).
    // 0x1000 "Error: param is nil" without a MatMulLayerResource; 0x1000
    // "MatMul has invalid direction param" for a constant neither float nor
    // half.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // 0x4000 "Error: CpuMatMulLayerAcc layer acc dont support datatype" for
    // non-float blobs; 0x1000 "MatMul has wrong shape of matrix_a or matrix_b"
    // when the inner extents differ, an operand holds other than batch x rows
    // x columns elements, the batch dims do not broadcast or the output does
    // not hold the product. Nothing is written on failure.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    std::vector<float> constant_matrix_;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_MAT_MUL_LAYER_ACC_H_
