#ifndef KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_ACC_H_

#include <memory>
#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_CONVOLUTION on the ARM device. Does no arithmetic: checks the record,
// widens a half filter or bias into a float copy of the resource, picks one
// implementation in Init (ArmConvLayerAccFactory) and forwards Reshape and
// DoForward to it. The choice is never made again.
class ArmConvLayerAcc : public ArmLayerAcc {
public:
    // No: the int8 kernels take every zero point as 0.
    bool ComputesInt8ZeroPoints() override { return false; }
    ~ArmConvLayerAcc() override;

    // 0x1000 "Error: param is nil" unless a ConvLayerParam and a
    // ConvLayerResource; 0x1000 for a record the kernels cannot follow (see
    // CheckConvShapes); failures of the half conversion and of the base Init
    // unchanged; 0x2000 "Could not create conv impl_" when no implementation
    // suits (int8 layers for now); else the implementation's Init. Grouped
    // layers that are not depthwise run on ArmConvLayerGroup.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // The implementation's Reshape, after the same record checks; channel
    // counts other than those of Init give 0x1000 "Error: ConvLayerParam is
    // invalid"; 0x5004 "conv_acc_impl_ is nil" before a successful Init.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // The chosen implementation; empty until Init succeeds.
    const std::shared_ptr<ArmLayerAcc>& implementation() const { return conv_acc_impl_; }
    // The float copy of a half resource; empty otherwise and after the first forward.
    const std::shared_ptr<LayerResource>& converted_resource() const { return converted_resource_; }

protected:
    // Releases the float copy, then runs the implementation; 0x5004
    // "conv_acc_impl_ is nil" without one.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // True: the implementation's Forward clears the pad lanes.
    bool KeepsPadLanesZero() const override;

    std::shared_ptr<ArmLayerAcc> conv_acc_impl_;
    std::shared_ptr<LayerResource> converted_resource_;

private:
    LayerResource* layer_resource_ = nullptr;
    long input_channels_ = 0;
    long output_channels_ = 0;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV_LAYER_ACC_H_
