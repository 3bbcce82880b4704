#ifndef KRN_DEVICE_ARM_ACC_ARM_BATCH_NORM_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_BATCH_NORM_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// LAYER_BATCH_NORM and LAYER_BATCH_NORM_EX: y = x * scale[c] + bias[c] on
// float and bfloat16 NC4HW4 blobs (bfloat16 computed in float, truncated),
// with the resource's folded scale and bias. One scale value serves every
// channel; the pad lanes it also computes are zeroed by the base Forward.
class ArmBatchNormLayerAcc : public ArmLayerAcc {
public:
    ~ArmBatchNormLayerAcc() override;

    // Base Init, then allocateBufferParam.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;

    // Lays out the constants for the output's channels once (a later call
    // keeps them): 0x1000 "Error: param is nil" without a batch-norm
    // resource; 0x1000 "Error: batch norm constants do not match channels"
    // unless the scale holds one value or at least one per channel and a bias
    // with data holds as many; half buffers are widened.
    virtual Status allocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

protected:
    // The types DoForward computes (float and bfloat16): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    // 0x3000 naming the data type for a type other than float or bfloat16; 0x1000
    // "Error: batch norm input and output dims differ"; 0x1000 "Error: batch
    // norm constants do not match channels" when the channels outgrew the
    // constants.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // True when the scale holds one value: one scale and one bias serve all.
    bool shared_channel = false;
    // One float when shared, else up4(C) floats, the tail 0.
    RawBuffer packed_scale;
    RawBuffer packed_bias;
};

// LAYER_SCALE: the same computation on the scale layer's resource.
class ArmScaleLayerAcc : public ArmBatchNormLayerAcc {
public:
    ~ArmScaleLayerAcc() override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_BATCH_NORM_LAYER_ACC_H_
