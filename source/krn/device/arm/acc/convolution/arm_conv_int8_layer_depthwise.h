#ifndef KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_INT8_LAYER_DEPTHWISE_H_
#define KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_INT8_LAYER_DEPTHWISE_H_

#include <vector>

#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_common.h"

namespace krni {

// Int8 depthwise convolution (group = input = output channels, no fused
// add): an interior rectangle whose windows lie inside the input runs the
// unclipped row kernel, four border bands the clipped per-pixel kernel; a
// ReLU or ReLU6 then runs over the requantised bytes.
class ArmConvInt8LayerDepthwise : public ArmConvInt8LayerCommon {
public:
    ~ArmConvInt8LayerDepthwise() override;

    // Int8 input, fusion_type 0, group equal to both channel counts.
    static bool isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs,
                           const std::vector<Blob*>& outputs);

    // Interior of the output plane, [x_lo, x_hi) x [y_lo, y_hi).
    struct Interior {
        long x_lo, x_hi, y_lo, y_hi;
    };
    static Interior InteriorOf(const ConvLayerParam* param, long ih, long iw, long oh, long ow);

protected:
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // True: each lane reads only its own lane, and the weights and bias past
    // the channels are 0.
    bool KeepsPadLanesZero() const override;
    // Tap-major, channel-minor: byte t * up4(ch) + c. 0x1000 "Error: param is
    // nil" for missing records or a filter too small for the layer.
    Status allocateBufferWeight(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_INT8_LAYER_DEPTHWISE_H_
