/*
 * Picks one concrete convolution implementation per layer and hands the layer's work to it. Init
 * validates the parameters, asks the depthwise, 1x1 and Winograd preference tests in that order
 * and falls back on the common implementation. Reshape asks the tests again, because new blob
 * shapes can change an answer, and may then replace the implementation. Forward and KernelNames
 * only delegate, so without a prior Init they yield an error and an empty list.
 */
#include "krn/device/metal/acc/convolution/metal_conv_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/acc/convolution/metal_conv_layer_1x1.h"
#include "krn/device/metal/acc/convolution/metal_conv_layer_common.h"
#include "krn/device/metal/acc/convolution/metal_conv_layer_depthwise.h"
#include "krn/device/metal/acc/convolution/metal_conv_layer_winograd.h"
#include "krn/device/metal/metal_context.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace krni {

namespace {

// A new implementation of the first kind (depthwise, 1x1, Winograd) whose
// test answers true, unless `current` is of that kind already; null when
// none answers true or nothing changes.
std::shared_ptr<MetalLayerAcc> SwitchedConvImplementation(const ConvLayerParam* param,
                                                          const std::vector<Blob*>& inputs,
                                                          const std::vector<Blob*>& outputs,
                                                          const MetalLayerAcc* current) {
    // The order settles cases where several tests hold: with group 8, 8 input and 8 output
    // channels, a 1 x 1 kernel, unit strides and dilations and no pads, both this test and the 1x1
    // test answer true, and depthwise wins.
    if (MetalConvLayerDepthwise::isPrefered(param, inputs, outputs)) {
        return dynamic_cast<const MetalConvLayerDepthwise*>(current) ? nullptr
                                                                     : std::make_shared<MetalConvLayerDepthwise>();
    }
    if (MetalConvLayer1x1::isPrefered(param, inputs, outputs)) {
        return dynamic_cast<const MetalConvLayer1x1*>(current) ? nullptr : std::make_shared<MetalConvLayer1x1>();
    }
    if (MetalConvLayerWinograd::isPrefered(param, inputs, outputs)) {
        return dynamic_cast<const MetalConvLayerWinograd*>(current) ? nullptr
                                                                    : std::make_shared<MetalConvLayerWinograd>();
    }
    // Null here means that no special kind fits; the nulls above mean that `current` already fits.
    // Init passes a null `current`, on which the casts fail, so there a null result can only mean
    // the first case.
    return nullptr;
}

}  // namespace

MetalConvLayerAcc::~MetalConvLayerAcc() {
    conv_acc_impl_.reset();
}

Status MetalConvLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                               const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Must come first: it proves that the cast below succeeds and that the lists read later have
    // two entries per axis list and four pads.
    RETURN_ON_NEQ(CheckMetalConvLayer(param, resource, inputs, outputs, 2), KRN_OK);
    auto* conv = dynamic_cast<ConvLayerParam*>(param);
    conv_acc_impl_ = SwitchedConvImplementation(conv, inputs, outputs, nullptr);
    if (!conv_acc_impl_) {
        conv_acc_impl_ = std::make_shared<MetalConvLayerCommon>();
    }
    RETURN_ON_NEQ(conv_acc_impl_->Init(context, param, resource, inputs, outputs), KRN_OK);
    return MetalLayerAcc::Init(context, param, resource, inputs, outputs);
}

Status MetalConvLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (!conv_acc_impl_) {
        LOGE("Error: conv_acc_impl_ is nil\n");
        return Status(KRNERR_LAYER_ERR, "conv_acc_impl_ is nil");
    }
    RETURN_ON_NEQ(CheckMetalConvLayer(layer_param_, layer_resource_, inputs, outputs, 2), KRN_OK);
    std::shared_ptr<MetalLayerAcc> switched = SwitchedConvImplementation(
        dynamic_cast<ConvLayerParam*>(layer_param_), inputs, outputs, conv_acc_impl_.get());
    if (switched) {
        conv_acc_impl_ = switched;
        // The replacement starts without buffers and packs the weights in its own layout; those of
        // the old implementation cannot be reused, as the kernels expect different packings.
        RETURN_ON_NEQ(conv_acc_impl_->Init(metal_context_, layer_param_, layer_resource_, inputs, outputs), KRN_OK);
    }
    return conv_acc_impl_->Reshape(inputs, outputs);
}

Status MetalConvLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (!conv_acc_impl_) {
        return Status(KRNERR_LAYER_ERR, "conv_acc_impl_ is nil");
    }
    return conv_acc_impl_->Forward(inputs, outputs);
}

std::vector<std::string> MetalConvLayerAcc::KernelNames(const std::vector<Blob*>& inputs,
                                                        const std::vector<Blob*>& outputs) {
    return conv_acc_impl_ ? conv_acc_impl_->KernelNames(inputs, outputs) : std::vector<std::string>();
}

REGISTER_METAL_ACC(MetalConvLayerAcc, LAYER_CONVOLUTION);
// The implementations compute their buffer offsets for channels stored in quads, so the blobs have
// to arrive in this layout.
REGISTER_METAL_LAYOUT(LAYER_CONVOLUTION, DATA_FORMAT_NC4HW4);

}  // namespace krni
