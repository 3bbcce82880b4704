/*
 * Checks a deconvolution's record and weights, then hands the work to one of three
 * implementations: depthwise, stride or common. Init must come first: it widens half weights to
 * float, validates shapes, picks the implementation and lets it pack the weights. Reshape accepts
 * new sizes only while the channel counts stay those of Init. DoForward forwards to the
 * implementation and, on its first run, drops the widened copy.
 */
#include "krn/device/arm/acc/deconvolution/arm_deconv_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/arm/acc/convolution/arm_conv_utils.h"
#include "krn/device/arm/acc/deconvolution/arm_deconv_layer_common.h"
#include "krn/device/arm/acc/deconvolution/arm_deconv_layer_depthwise.h"
#include "krn/device/arm/acc/deconvolution/arm_deconv_layer_stride.h"
#include "krn/device/cpu/acc/cpu_conv_acc_utils.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace krni {

namespace {

// Shared by Reshape and DoForward, so using the layer before Init gives the same status from both.
Status DeconvImplNil() {
    LOGE("deconv_acc_impl_ is nil\n");
    return Status(KRNERR_CONTEXT_ERR, "deconv_acc_impl_ is nil");
}

Status DeconvParamInvalid() {
    LOGE("Error: ConvLayerParam is invalid\n");
    return Status(KRNERR_PARAM_ERR, "Error: ConvLayerParam is invalid");
}

}  // namespace

ArmDeconvLayerAcc::~ArmDeconvLayerAcc() = default;

Status ArmDeconvLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                               const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* conv_param = dynamic_cast<ConvLayerParam*>(param);
    auto* conv_resource = dynamic_cast<ConvLayerResource*>(resource);
    if (!conv_param || !conv_resource || conv_resource->filter_handle.GetBytesSize() == 0) {
        return ArmConvParamNil();
    }
    // Remembered before the widening below can redirect `resource`, so that DoForward can return
    // to the layer's own weights.
    layer_resource_ = resource;
    RETURN_ON_NEQ(ArmConvWidenHalfResource(LAYER_DECONVOLUTION, &resource, &converted_resource_), KRN_OK);
    // The pointer may now refer to the float copy, and the size checks below count 4-byte values,
    // so the resource must be read again.
    conv_resource = dynamic_cast<ConvLayerResource*>(resource);
    // The scatter writes from pads and strides into a buffer sized by them, and
    // the packer reads IC * OC/G * kh * kw weights: all checked first. An int8
    // filter has no float packing; the implementation refuses it by type.
    if (conv_resource->filter_handle.GetDataType() != DATA_TYPE_INT8) {
        RETURN_ON_NEQ(CheckConvShapes(conv_param, conv_resource, inputs, outputs, 2, true), KRN_OK);
        // Exactly: the stride phases take the input channel count from it.
        const int64_t weights = int64_t{ArmConvDim(inputs[0], 1)} * (ArmConvDim(outputs[0], 1) / conv_param->group) *
                                conv_param->kernels[0] * conv_param->kernels[1];
        // With 8 input channels, 16 output channels, one group and a 3x3 kernel, 8 * 16 * 9 = 1152
        // floats are expected, which is 4608 bytes. A larger filter is refused as well as a
        // smaller one.
        if (conv_resource->filter_handle.GetBytesSize() / static_cast<int64_t>(sizeof(float)) != weights) {
            return DeconvParamInvalid();
        }
    }
    // A negative end pad is an output padding: rows and columns past the
    // scatter's reach that only the bias fills. A begin pad crops.
    for (size_t i = 0; i < conv_param->pads.size(); i += 2) {
        if (conv_param->pads[i] < 0) {
            return DeconvParamInvalid();
        }
    }
    RETURN_ON_NEQ(ArmLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);

    // Kept for Reshape, which compares every new shape with them.
    input_channels_ = inputs[0]->GetBlobDesc().dims[1];
    output_channels_ = outputs[0]->GetBlobDesc().dims[1];
    GetImpFP(inputs, outputs);
    if (!deconv_acc_impl_) {
        LOGE("Could not create conv impl_\n");
        return Status(KRNERR_UNSUPPORT_NET, "Could not create conv impl_");
    }
    // The implementation gets resource_, which is the float copy when the weights were half, so
    // packing must finish inside this call.
    return deconv_acc_impl_->Init(context_, param_, resource_, inputs, outputs);
}

// The depthwise class is asked first and wins when both would accept the layer. The casts keep an
// implementation that already has the wanted class, so a repeated Init does not replace it.
void ArmDeconvLayerAcc::GetImpFP(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ConvLayerParam*>(param_);
    if (ArmDeconvLayerDepthwise::isPrefered(param, inputs, outputs)) {
        if (!std::dynamic_pointer_cast<ArmDeconvLayerDepthwise>(deconv_acc_impl_)) {
            deconv_acc_impl_ = std::make_shared<ArmDeconvLayerDepthwise>();
        }
    } else if (ArmDeconvLayerStride::isPrefered(param, inputs, outputs)) {
        if (!std::dynamic_pointer_cast<ArmDeconvLayerStride>(deconv_acc_impl_)) {
            deconv_acc_impl_ = std::make_shared<ArmDeconvLayerStride>();
        }
    }
    if (!deconv_acc_impl_) {
        deconv_acc_impl_ = std::make_shared<ArmDeconvLayerCommon>();
    }
}

Status ArmDeconvLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (!deconv_acc_impl_) {
        return DeconvImplNil();
    }
    // The weights were packed for the channel counts of Init.
    if (inputs.empty() || outputs.empty() || inputs[0]->GetBlobDesc().dims.size() != 4 ||
        outputs[0]->GetBlobDesc().dims.size() != 4 || inputs[0]->GetBlobDesc().dims[1] != input_channels_ ||
        outputs[0]->GetBlobDesc().dims[1] != output_channels_ ||
        inputs[0]->GetBlobDesc().dims[0] != outputs[0]->GetBlobDesc().dims[0]) {
        return DeconvParamInvalid();
    }
    // The base step runs before the implementation's, which can then work from the record as
    // updated for the new size.
    RETURN_ON_NEQ(ArmLayerAcc::Reshape(inputs, outputs), KRN_OK);
    return deconv_acc_impl_->Reshape(inputs, outputs);
}

bool ArmDeconvLayerAcc::KeepsPadLanesZero() const {
    return true;
}

Status ArmDeconvLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Only the first run after an Init that widened weights enters here; the reset empties the
    // pointer, so later runs skip it.
    if (converted_resource_) {
        // The implementation packed what it needs in Init.
        converted_resource_.reset();
        // resource_ still refers to the copy that was just released, so it is set back to the
        // layer's resource, which outlives it.
        resource_ = layer_resource_;
    }
    if (!deconv_acc_impl_) {
        return DeconvImplNil();
    }
    return deconv_acc_impl_->Forward(inputs, outputs);
}

// This concerns blob data only. Half weights are still accepted, because Init turns them into
// floats before anything reads them.
bool ArmDeconvLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_BFP16;
}

// The registrations below must agree with the class: blobs come in NC4HW4 layout, and bfloat16 is
// registered because DataTypeSupported accepts it.
REGISTER_ARM_ACC(ArmDeconvLayerAcc, LAYER_DECONVOLUTION);
REGISTER_ARM_LAYOUT(LAYER_DECONVOLUTION, DATA_FORMAT_NC4HW4);
REGISTER_ARM_BFP16(LAYER_DECONVOLUTION);

}  // namespace krni
