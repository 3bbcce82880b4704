/*
 * Runs one-dimensional convolution on Metal by handing the work to a common convolution object
 * that it owns through a shared pointer. Init validates the layer, creates that object and
 * initialises it, so it has to come before Reshape and Forward, which return an error while the
 * pointer is empty. The closing macros register the class and its data layout for the layer type.
 */
#include "krn/device/metal/acc/convolution/metal_conv1d_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/acc/convolution/metal_conv_layer_common.h"
#include "krn/device/metal/metal_device.h"

namespace krni {

MetalConv1DLayerAcc::~MetalConv1DLayerAcc() {
    conv_acc_impl_.reset();
}

Status MetalConv1DLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                                 const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The check runs before the object is created, so a layer rejected on a first Init leaves the
    // pointer empty and later calls report the error.
    RETURN_ON_NEQ(CheckMetalConvLayer(param, resource, inputs, outputs, 1), KRN_OK);
    conv_acc_impl_ = std::make_shared<MetalConvLayerCommon>();
    RETURN_ON_NEQ(conv_acc_impl_->Init(context, param, resource, inputs, outputs), KRN_OK);
    return MetalLayerAcc::Init(context, param, resource, inputs, outputs);
}

Status MetalConv1DLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (!conv_acc_impl_) {
        LOGE("Error: conv_acc_impl_ is nil\n");
        return Status(KRNERR_LAYER_ERR, "conv_acc_impl_ is nil");
    }
    // Shapes may differ from those seen by Init, so the check is repeated before the delegate sees
    // them.
    RETURN_ON_NEQ(CheckMetalConvLayer(layer_param_, layer_resource_, inputs, outputs, 1), KRN_OK);
    return conv_acc_impl_->Reshape(inputs, outputs);
}

Status MetalConv1DLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (!conv_acc_impl_) {
        return Status(KRNERR_LAYER_ERR, "conv_acc_impl_ is nil");
    }
    return conv_acc_impl_->Forward(inputs, outputs);
}

std::vector<std::string> MetalConv1DLayerAcc::KernelNames(const std::vector<Blob*>& inputs,
                                                          const std::vector<Blob*>& outputs) {
    // An empty list, not an error, is the answer before Init.
    return conv_acc_impl_ ? conv_acc_impl_->KernelNames(inputs, outputs) : std::vector<std::string>();
}

REGISTER_METAL_ACC(MetalConv1DLayerAcc, LAYER_CONVOLUTION_1D);
REGISTER_METAL_LAYOUT(LAYER_CONVOLUTION_1D, DATA_FORMAT_NC4HW4);

}  // namespace krni
