#ifndef KRN_DEVICE_ARM_ACC_ARM_MAT_MUL_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_MAT_MUL_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// LAYER_MATMUL on float NCHW blobs: Y = A x B per batch, the batch axes
// broadcast per axis (an extent of 1 reuses index 0). With one input the other
// operand is the resource's constant (`weight_position` 0: A, 1: B, else the
// input is both). Each product is the packed GEMM. A constant B is packed
// once at Init; other packing memory is the context's workspace (slot 0), so
// a forward allocates nothing.
class ArmMatMulLayerAcc : public ArmLayerAcc {
public:
    ~ArmMatMulLayerAcc() override;

    // Base Init, then: with a constant, 0x3000 "ARM MatMul not support data
    // type" for a non-float input (logged) and a half constant widened once
    // into the weight copy; without one, 0x1000 "ArmMatMulLayerAcc::Init
    // resource is null" unless there are exactly two inputs.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;

protected:
    // The types DoForward computes (float): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    // 0x3000 "ARM MatMul not support data type" for a non-float first input;
    // 0x1000 "Error: param is nil" without a MatMulLayerParam; 0x1000 "MatMul
    // has wrong shape of matrix_a or matrix_b" when the dims do not multiply,
    // do not broadcast or disagree with the operands' or output's counts;
    // 0x6000 "arm workspace allocation failed".
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    // The constant operand as float: the resource's weight or weight_float_.
    const float* ConstantData(int64_t* count);
    // With one input and the constant as B (`weight_position` 1), packs every
    // batch of B into 8-column panels for the dims the layer inferred.
    void PackConstantB();

    // Float copy of a half constant; empty otherwise.
    RawBuffer weight_float_;
    // The packed constant B and the K, N and element count it was packed for.
    RawBuffer packed_b_;
    int64_t packed_k_ = 0;
    int64_t packed_n_ = 0;
    int64_t packed_count_ = 0;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_MAT_MUL_LAYER_ACC_H_
