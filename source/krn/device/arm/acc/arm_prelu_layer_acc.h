#ifndef KRN_DEVICE_ARM_ACC_ARM_PRELU_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_PRELU_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// LAYER_PRELU on float and bfloat16 NC4HW4 blobs: y = x for x >= 0 (so -0.0
// and NaN pass unchanged), slope * x below, with one shared slope or one per
// channel (pad lanes see slope 0). bfloat16 is computed in float and
// truncated back.
class ArmPReluLayerAcc : public ArmLayerAcc {
public:
    ~ArmPReluLayerAcc() override;

    // Base Init, then allocateBufferParam.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;

protected:
    // The types DoForward computes (float and bfloat16): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    // 0x1000 "Error: param is nil" without a PReLU param and a non-float
    // first input; 0x3000 naming the data type for other data types.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Fills buffer_slope_ once from the resource (half widened): one slope when
    // `channel_shared` is set or the resource holds exactly one, else the
    // first CH slopes padded to four with 0. 0x1000 "Error: param is nil"
    // without PReLU records; 0x1000 "Error: PReLU slope count does not match
    // channels" for fewer than CH float or half slopes.
    virtual Status allocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

private:
    // Float slopes; one value when shared.
    RawBuffer buffer_slope_;
    bool shared_ = false;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_PRELU_LAYER_ACC_H_
