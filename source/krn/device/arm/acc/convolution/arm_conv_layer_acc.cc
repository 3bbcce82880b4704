#include "krn/device/arm/acc/convolution/arm_conv_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_acc_factory.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_group.h"
#include "krn/device/arm/acc/convolution/arm_conv_utils.h"
#include "krn/device/cpu/acc/cpu_conv_acc_utils.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace krni {

namespace {

Status ImplNil() {
    LOGE("conv_acc_impl_ is nil\n");
    return Status(KRNERR_CONTEXT_ERR, "conv_acc_impl_ is nil");
}

}  // namespace

ArmConvLayerAcc::~ArmConvLayerAcc() = default;

Status ArmConvLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                             const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* conv_param = dynamic_cast<ConvLayerParam*>(param);
    auto* conv_resource = dynamic_cast<ConvLayerResource*>(resource);
    if (!conv_param || !conv_resource) {
        return ArmConvParamNil();
    }
    layer_resource_ = resource;
    RETURN_ON_NEQ(ArmConvWidenHalfResource(LAYER_CONVOLUTION, &resource, &converted_resource_), KRN_OK);
    conv_resource = dynamic_cast<ConvLayerResource*>(resource);
    // Groups, strides and dilations become divisors and steps, and the packers
    // read OC * IC / group * kh * kw weights: all checked before any buffer.
    RETURN_ON_NEQ(CheckConvShapes(conv_param, conv_resource, inputs, outputs, 2, false), KRN_OK);
    RETURN_ON_NEQ(ArmLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);

    input_channels_ = ArmConvDim(inputs[0], 1);
    output_channels_ = ArmConvDim(outputs[0], 1);
    if (inputs[0]->GetBlobDesc().data_type == DATA_TYPE_INT8) {
        RETURN_ON_NEQ(ArmWeightZeroPointRefusal("Convolution", conv_param->name, conv_resource->zero_point_handle,
                                                output_channels_),
                      KRN_OK);
    }
    const int group = conv_param->group;
    if (group == 1 || (group == input_channels_ && group == output_channels_)) {
        if (inputs[0]->GetBlobDesc().data_type == DATA_TYPE_INT8) {
            ArmConvLayerAccFactory::CreateImpInt8(inputs, outputs, param, conv_acc_impl_);
        } else {
            ArmConvLayerAccFactory::CreateImpFP(inputs, outputs, param, conv_acc_impl_);
        }
    } else if (!std::dynamic_pointer_cast<ArmConvLayerGroup>(conv_acc_impl_)) {
        // Checked above: group divides both channel counts, so the split is exact.
        conv_acc_impl_ = std::make_shared<ArmConvLayerGroup>();
    }
    if (!conv_acc_impl_) {
        LOGE("Could not create conv impl_\n");
        return Status(KRNERR_UNSUPPORT_NET, "Could not create conv impl_");
    }
    return conv_acc_impl_->Init(context, param_, resource_, inputs, outputs);
}

Status ArmConvLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (!conv_acc_impl_) {
        return ImplNil();
    }
    if (inputs.empty() || outputs.empty()) {
        LOGE("Error: ConvLayerParam is invalid\n");
        return Status(KRNERR_PARAM_ERR, "Error: ConvLayerParam is invalid");
    }
    // The record was checked in Init; the packed weights were built for the
    // channel counts of that moment, so only the spatial size may change.
    const DimsVector& in = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out = outputs[0]->GetBlobDesc().dims;
    bool fits = in.size() == 4 && out.size() == 4 && in[0] == out[0] && in[1] == input_channels_ &&
                out[1] == output_channels_;
    for (size_t i = 2; fits && i < 4; ++i) {
        fits = in[i] >= 0 && out[i] >= 0;
    }
    if (!fits) {
        LOGE("Error: ConvLayerParam is invalid\n");
        return Status(KRNERR_PARAM_ERR, "Error: ConvLayerParam is invalid");
    }
    RETURN_ON_NEQ(ArmLayerAcc::Reshape(inputs, outputs), KRN_OK);
    return conv_acc_impl_->Reshape(inputs, outputs);
}

bool ArmConvLayerAcc::KeepsPadLanesZero() const {
    return true;
}

Status ArmConvLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (converted_resource_) {
        // The implementation copied what it needs in Init; nothing reads the
        // copy again, and this acc points back at the layer's own resource.
        converted_resource_.reset();
        resource_ = layer_resource_;
    }
    if (!conv_acc_impl_) {
        return ImplNil();
    }
    return conv_acc_impl_->Forward(inputs, outputs);
}

REGISTER_ARM_ACC(ArmConvLayerAcc, LAYER_CONVOLUTION);
REGISTER_ARM_LAYOUT(LAYER_CONVOLUTION, DATA_FORMAT_NC4HW4);
REGISTER_ARM_BFP16(LAYER_CONVOLUTION);

}  // namespace krni
