/*
 * Forwards a deconvolution to one of two implementations, chosen from the group and channel
 * counts. Init makes the choice and has to come first, since the other calls have nothing to
 * forward to without it. Reshape repeats the test on the new shapes and can replace the
 * implementation before passing the call on, so the buffers that Forward uses belong to whichever
 * object was reshaped last.
 */
#include "krn/device/metal/acc/deconvolution/metal_deconv_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/acc/deconvolution/metal_deconv_layer_common.h"
#include "krn/device/metal/acc/deconvolution/metal_deconv_layer_depthwise.h"
#include "krn/device/metal/metal_context.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace krni {

MetalDeconvLayerAcc::~MetalDeconvLayerAcc() {
    deconv_acc_impl_.reset();
}

Status MetalDeconvLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                                 const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Checked before any implementation is created, so a refused layer leaves deconv_acc_impl_ as
    // it was.
    RETURN_ON_NEQ(CheckMetalConvLayer(param, resource, inputs, outputs, 2), KRN_OK);
    if (MetalDeconvLayerDepthwise::isPrefered(dynamic_cast<ConvLayerParam*>(param), inputs, outputs)) {
        deconv_acc_impl_ = std::make_shared<MetalDeconvLayerDepthwise>();
    } else {
        deconv_acc_impl_ = std::make_shared<MetalDeconvLayerCommon>();
    }
    RETURN_ON_NEQ(deconv_acc_impl_->Init(context, param, resource, inputs, outputs), KRN_OK);
    // This object needs the base Init as well, because Reshape hands its own context, param and
    // resource to a replacement implementation.
    return MetalLayerAcc::Init(context, param, resource, inputs, outputs);
}

Status MetalDeconvLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (!deconv_acc_impl_) {
        LOGE("Error: Deconv_acc_impl_ is nil\n");
        return Status(KRNERR_LAYER_ERR, "Deconv_acc_impl_ is nil");
    }
    RETURN_ON_NEQ(CheckMetalConvLayer(layer_param_, layer_resource_, inputs, outputs, 2), KRN_OK);
    // The second test keeps an implementation that is already depthwise, along with its uploaded
    // buffers. A replacement starts without buffers and gets them from the Reshape call below.
    if (MetalDeconvLayerDepthwise::isPrefered(dynamic_cast<ConvLayerParam*>(layer_param_), inputs, outputs) &&
        !dynamic_cast<MetalDeconvLayerDepthwise*>(deconv_acc_impl_.get())) {
        deconv_acc_impl_ = std::make_shared<MetalDeconvLayerDepthwise>();
        RETURN_ON_NEQ(deconv_acc_impl_->Init(metal_context_, layer_param_, layer_resource_, inputs, outputs), KRN_OK);
    }
    return deconv_acc_impl_->Reshape(inputs, outputs);
}

Status MetalDeconvLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (!deconv_acc_impl_) {
        return Status(KRNERR_LAYER_ERR, "Deconv_acc_impl_ is nil");
    }
    return deconv_acc_impl_->Forward(inputs, outputs);
}

std::vector<std::string> MetalDeconvLayerAcc::KernelNames(const std::vector<Blob*>& inputs,
                                                          const std::vector<Blob*>& outputs) {
    // Before Init there is no implementation to ask, so the list is empty.
    return deconv_acc_impl_ ? deconv_acc_impl_->KernelNames(inputs, outputs) : std::vector<std::string>();
}

REGISTER_METAL_ACC(MetalDeconvLayerAcc, LAYER_DECONVOLUTION);
REGISTER_METAL_LAYOUT(LAYER_DECONVOLUTION, DATA_FORMAT_NC4HW4);

}  // namespace krni
