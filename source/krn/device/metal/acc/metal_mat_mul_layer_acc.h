#ifndef KRN_DEVICE_METAL_ACC_METAL_MAT_MUL_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_MAT_MUL_LAYER_ACC_H_

#include <memory>
#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Matrix multiply (105) on NCHW half blobs: "matmul_common" with A at 0, B at
// 1, output 0 at 2 and MetalMatMulParams at 3, on the grid (N, M, batch_c).
// Operands are the two inputs, or the input and the MatMulLayerResource's
// weight (uploaded once as halves): the weight is A when the
// MatMulLayerParam's weight_position is 0, else B. Operand dims are the
// param's (a vector A gets a leading 1, a vector B a trailing 1). An operand
// broadcasts over the output's batch only as a whole: its batch count is 1
// or the output's.
class MetalMatMulLayerAcc : public MetalLayerAcc {
public:
    ~MetalMatMulLayerAcc() override;

    // AllocateBufferWeight, then the record.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // {NCHW} whatever is asked.
    std::vector<DataFormat> SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) override;

protected:
    // 0x1000 "Error: layer param is nil" without a MatMulLayerParam; 0x1000
    // "MatMul has wrong shape of matrix_a or matrix_b" for empty dims, M, K or
    // N below 1, B's rows other than K, an element count of an operand or the
    // output other than its batch count x rows x columns, or an operand batch
    // count neither 1 nor the output's (per-axis broadcasting).
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;
    Status SetKernelEncoderParam(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                 const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Constant inputs are uploaded NCHW.
    Status ConfigBuffer2MetalBlobDesc(BlobDesc& desc) override;

    // With one input, uploads the weight once: float converted to half, half
    // byte for byte. 0x1000 "Error: param is nil" without a
    // MatMulLayerResource; 0x1000 "MatMul has wrong shape of matrix_a or
    // matrix_b" for an empty weight; 0x3000 "matmul weight DataType is not
    // supported" for another type or a failed conversion.
    Status AllocateBufferWeight(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

private:
    std::shared_ptr<MTLBuffer> buffer_weight_;
    MetalMatMulParams record_ = {};
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_MAT_MUL_LAYER_ACC_H_
