#ifndef KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV1D_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV1D_LAYER_ACC_H_

#include <memory>
#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"

namespace krni {

struct ConvLayerParam;
class ArmConvLayerCommon;

// LAYER_CONVOLUTION_1D on the ARM device. No kernel of its own: the sequence
// [N, C, L] is run as the plane L x 1 by the common float convolution, with
// the record rewritten to a kernel of k x 1 (height x width), stride s x 1,
// dilation d x 1 and pads on top and bottom only. The packed data of
// [N, C, L] is exactly that of [N, C, L, 1].
class ArmConv1DLayerAcc : public ArmLayerAcc {
public:
    ArmConv1DLayerAcc();
    ~ArmConv1DLayerAcc() override;

    // 0x1000 "Error: param is nil" unless a ConvLayerParam and a
    // ConvLayerResource; 0x1000 "Error: ConvLayerParam is invalid" for lists
    // other than kernels [k], strides [s], dilations [d] and pads [begin,
    // end], a kernel, stride or dilation below 1, or blobs and a filter the
    // record does not fit; half conversion and base Init failures unchanged;
    // else the inner convolution's Init (a half filter is widened and
    // accepted). Activations of a type DataTypeSupported refuses never come
    // through a layer, which refuses them when the instance is made; handed
    // to the acc on its own, the inner convolution's forward refuses them.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // Rebuilds the two-dimensional record from the layer's (its pads derived
    // for the new length), then the inner convolution's Reshape; 0x5004
    // "conv_acc_impl_ is nil" before Init; other channel counts than those of
    // Init give 0x1000 "Error: ConvLayerParam is invalid".
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Rank-3 blobs take the layouts the base gives rank 4.
    std::vector<DataFormat> SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) override;

    const std::shared_ptr<ArmConvLayerCommon>& implementation() const { return conv_acc_impl_; }
    // The float copy of a half resource; empty otherwise and after the first forward.
    const std::shared_ptr<LayerResource>& converted_resource() const { return converted_resource_; }
    // The two-dimensional record the inner convolution runs with, rebuilt at
    // every Init and Reshape.
    const ConvLayerParam& conv_2d_param() const { return *conv_2d_param_; }

protected:
    // The types DoForward computes (float): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    // Releases the float copy, then runs the inner convolution; 0x5004
    // "conv_acc_impl_ is nil" without one.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // True: the implementation's Forward clears the pad lanes.
    bool KeepsPadLanesZero() const override;

private:
    // conv_2d_param_ from the layer's record (ArmConvDeriveRecord); 0x1000
    // "Error: ConvLayerParam is invalid" for lists of another length.
    Status Derive2DParam();

    std::shared_ptr<ArmConvLayerCommon> conv_acc_impl_;
    std::shared_ptr<LayerResource> converted_resource_;
    std::shared_ptr<ConvLayerParam> conv_2d_param_;
    // The layer's record, whose pads its shape step derives at every size.
    LayerParam* layer_param_ = nullptr;
    LayerResource* layer_resource_ = nullptr;
    long input_channels_ = 0;
    long output_channels_ = 0;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_CONVOLUTION_ARM_CONV1D_LAYER_ACC_H_
