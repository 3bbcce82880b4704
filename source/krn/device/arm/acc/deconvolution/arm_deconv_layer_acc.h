#ifndef KRN_DEVICE_ARM_ACC_DECONVOLUTION_ARM_DECONV_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_DECONVOLUTION_ARM_DECONV_LAYER_ACC_H_

#include <memory>
#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

// LAYER_DECONVOLUTION on the ARM device. Does no arithmetic: checks the record
// against the GIOHW filter, widens a half filter or bias into a float copy,
// picks one implementation in Init and forwards Reshape and DoForward to it.
class ArmDeconvLayerAcc : public ArmLayerAcc {
public:
    // No: the int8 kernels take every zero point as 0.
    bool ComputesInt8ZeroPoints() override { return false; }
    ~ArmDeconvLayerAcc() override;

    // 0x1000 "Error: param is nil" unless a ConvLayerParam and a
    // ConvLayerResource with a filter; 0x1000 "Error: ConvLayerParam is
    // invalid" for a record the kernels cannot follow (group not dividing the
    // channels, a filter of other than IC * OC/G * kh * kw values, kernels,
    // strides or dilations below 1, negative begin pads; a negative end pad
    // is an output padding); half conversion and base Init failures
    // unchanged; else the implementation's Init. An input of a type
    // DataTypeSupported refuses never comes through a layer, which refuses it
    // when the instance is made; handed to the acc on its own, the
    // implementation's forward refuses it.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // The implementation's Reshape; 0x5004 "deconv_acc_impl_ is nil" before
    // Init; channel counts other than those of Init give 0x1000 "Error:
    // ConvLayerParam is invalid".
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    const std::shared_ptr<ArmLayerAcc>& implementation() const { return deconv_acc_impl_; }
    const std::shared_ptr<LayerResource>& converted_resource() const { return converted_resource_; }

protected:
    // The types DoForward computes (float and bfloat16): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    // Releases the float copy of a half resource, then runs the implementation.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // True: the implementation's Forward clears the pad lanes.
    bool KeepsPadLanesZero() const override;

private:
    void GetImpFP(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

    std::shared_ptr<ArmLayerAcc> deconv_acc_impl_;
    std::shared_ptr<LayerResource> converted_resource_;
    LayerResource* layer_resource_ = nullptr;
    int input_channels_ = 0;
    int output_channels_ = 0;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_DECONVOLUTION_ARM_DECONV_LAYER_ACC_H_
