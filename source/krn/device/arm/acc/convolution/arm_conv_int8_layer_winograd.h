#ifndef KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_INT8_LAYER_WINOGRAD_H_
#define KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_INT8_LAYER_WINOGRAD_H_

#include <vector>

#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_common.h"

namespace krni {

// Place of an int8 Winograd convolution in the implementation choice. It has
// no working forward, so the choice never takes it and it keeps no buffers.
class ArmConvInt8LayerWinograd : public ArmConvInt8LayerCommon {
public:
    ~ArmConvInt8LayerWinograd() override;

    // Always false.
    static bool isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

    // Base Init and the fusion settings (their failures returned), then Reshape.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // Base Reshape; prepares nothing; OK.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // Always 0x3000 "ARM int8 Winograd convolution is not implemented".
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_INT8_LAYER_WINOGRAD_H_
