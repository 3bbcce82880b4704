#ifndef KRN_DEVICE_METAL_ACC_METAL_UNARY_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_UNARY_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"
#include "krn/utils/dims_function_utils.h"

namespace krni {

// Base of the one-operand Metal accelerations: the unary record (the default
// record with dims 3.. folded into both widths and sizes, share_channel 0),
// rebuilt on every reshape, the grid (product of output dims 2.., slices of
// output dim 1, output dim 0) and the base binding with the output's channel
// count at 3. A member names its kernel; a member with scalar parameters also
// overrides AllocateBufferParam.
class MetalUnaryLayerAcc : public MetalLayerAcc {
public:
    ~MetalUnaryLayerAcc() override;

protected:
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // "": each member names its own.
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;
    Status SetKernelEncoderParam(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                 const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

// Words 1-8 of every unary record: the input's and output's width (dims 3..
// multiplied), height, size and slices.
template <typename Record>
void FillMetalUnaryShape(const DimsVector& input_dims, const DimsVector& output_dims, Record* record) {
    const MetalDefaultParams params = GetDefaultMetalParams(input_dims, output_dims);
    record->input_width = DimsFunctionUtils::GetDimProduct(input_dims, 3);
    record->input_height = params.input_height;
    record->input_size = record->input_width * record->input_height;
    record->input_slice = params.input_slice;
    record->output_width = DimsFunctionUtils::GetDimProduct(output_dims, 3);
    record->output_height = params.output_height;
    record->output_size = record->output_width * record->output_height;
    record->output_slice = params.output_slice;
}

// A member that only names its kernel.
#define DECLARE_METAL_UNARY_ACC(class_name, kernel_name)                                                       \
    class class_name : public MetalUnaryLayerAcc {                                                             \
    protected:                                                                                                 \
        std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override { \
            return kernel_name;                                                                                \
        }                                                                                                      \
    }

DECLARE_METAL_UNARY_ACC(MetalAbsLayerAcc, "abs");
DECLARE_METAL_UNARY_ACC(MetalAcosLayerAcc, "acos");
DECLARE_METAL_UNARY_ACC(MetalCeilLayerAcc, "ceil");
DECLARE_METAL_UNARY_ACC(MetalCosLayerAcc, "cos");
DECLARE_METAL_UNARY_ACC(MetalFloorLayerAcc, "floor");
DECLARE_METAL_UNARY_ACC(MetalGeluLayerAcc, "gelu");
DECLARE_METAL_UNARY_ACC(MetalLogSigmoidLayerAcc, "log_sigmoid");
DECLARE_METAL_UNARY_ACC(MetalNegLayerAcc, "neg");
DECLARE_METAL_UNARY_ACC(MetalReciprocalLayerAcc, "reciprocal");
DECLARE_METAL_UNARY_ACC(MetalReluLayerAcc, "relu");
DECLARE_METAL_UNARY_ACC(MetalSigmoidLayerAcc, "sigmoid");
DECLARE_METAL_UNARY_ACC(MetalSignLayerAcc, "sign");
DECLARE_METAL_UNARY_ACC(MetalTanLayerAcc, "tan");

// "elu" with MetalEluParams (alpha in word 9). 0x4000 "EluLayerParam is nil"
// without an EluLayerParam.
class MetalEluLayerAcc : public MetalUnaryLayerAcc {
protected:
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

// "signed_mul_fused_channel4" for exactly four input channels, else
// "signed_mul_fused", with MetalSignedMulParams rebuilt on every reshape.
// 0x4000 "SignedMulLayerParam is nil" without a SignedMulLayerParam; 0x4000
// "SignedMulLayerParam gamma=0" for a gamma of exactly 0 (no record made).
class MetalSignedMulLayerAcc : public MetalUnaryLayerAcc {
protected:
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_UNARY_LAYER_ACC_H_
