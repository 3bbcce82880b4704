#ifndef KRN_DEVICE_ARM_ACC_ARM_ADD_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_ADD_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_binary_layer_acc.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// LAYER_ADD: the binary base for float and bfloat16, and the int8 sum of two
// NHWC4 blobs of the output's dims, rescaled per channel:
// float2int8((a * scale_a + b * scale_b) / scale_out), over every batch image.
class ArmAddLayerAcc : public ArmBinaryLayerAcc {
public:
    // No: the int8 kernels take every zero point as 0.
    bool ComputesInt8ZeroPoints() override { return false; }
    ~ArmAddLayerAcc() override;

    // Int8 input 0: the plain ARM Init, then the per-channel factors (0x2001
    // "int8 add needs two input blobs" for a single input, 0x2001 "int8 add
    // does not support broadcast" for an input whose dims differ from the
    // output's, 0x1000 "int8 blob scale count does not match channels" for a
    // scale list shorter than needed). Else the binary Init.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;

protected:
    // Float, int8 and bfloat16, which DoForward computes.
    bool DataTypeSupported(DataType data_type) override;
    // 0x3000 for an output that is not int8, 0x2001 "INPUT > 2 NOT IMPLEMENT
    // FOR INT8" for three or more inputs.
    Status ExecInt8(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    // Fills the three factor lists once, from the blobs' scale resources.
    Status allocateBufferParamInt8(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

    // up4(C) floats each, padding 0.
    RawBuffer input0_scales_;
    RawBuffer input1_scales_;
    RawBuffer output_factors_;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_ADD_LAYER_ACC_H_
