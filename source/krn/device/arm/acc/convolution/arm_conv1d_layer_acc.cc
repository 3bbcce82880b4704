/*
 * Runs a one-dimensional convolution as a two-dimensional one of width 1, handing the work to an
 * inner ArmConvLayerCommon. Init derives the 2D parameters, widens half-precision weights where
 * needed, checks the shapes and then builds the inner layer, which Reshape and DoForward rely on.
 * Reshape derives the parameters again, since the pads may change with the sequence length, before
 * it passes the call on. The original 1D parameters and resource stay in layer_param_ and
 * layer_resource_, apart from the derived or converted ones.
 */
#include "krn/device/arm/acc/convolution/arm_conv1d_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/arm/acc/convolution/arm_conv_layer_common.h"
#include "krn/device/arm/acc/convolution/arm_conv_utils.h"
#include "krn/device/cpu/acc/cpu_conv_acc_utils.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace krni {

namespace {

Status Conv1DParamInvalid() {
    LOGE("Error: ConvLayerParam is invalid\n");
    return Status(KRNERR_PARAM_ERR, "Error: ConvLayerParam is invalid");
}

Status Conv1DImplNil() {
    LOGE("conv_acc_impl_ is nil\n");
    return Status(KRNERR_CONTEXT_ERR, "conv_acc_impl_ is nil");
}

// kernels [k], strides [s], dilations [d] (each at least 1) and pads [begin, end].
bool Conv1DListsFit(const ConvLayerParam& param) {
    // The sizes are tested first, so the element reads at the end never index an empty list.
    return param.kernels.size() == 1 && param.strides.size() == 1 && param.dilations.size() == 1 &&
           param.pads.size() == 2 && param.kernels[0] >= 1 && param.strides[0] >= 1 && param.dilations[0] >= 1;
}

}  // namespace

ArmConv1DLayerAcc::ArmConv1DLayerAcc() : conv_2d_param_(std::make_shared<ConvLayerParam>()) {}

ArmConv1DLayerAcc::~ArmConv1DLayerAcc() = default;

Status ArmConv1DLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                               const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // A null pointer and an object of another type both give null here, so one test covers them.
    auto* conv_param = dynamic_cast<ConvLayerParam*>(param);
    auto* conv_resource = dynamic_cast<ConvLayerResource*>(resource);
    if (!conv_param || !conv_resource) {
        return ArmConvParamNil();
    }
    // Must be set before Derive2DParam, which takes the 1D parameters from this member and not
    // from an argument.
    layer_param_ = param;
    RETURN_ON_NEQ(Derive2DParam(), KRN_OK);

    // Kept because the next call may point the local resource at a widened copy held by
    // converted_resource_.
    layer_resource_ = resource;
    RETURN_ON_NEQ(ArmConvWidenHalfResource(LAYER_CONVOLUTION_1D, &resource, &converted_resource_), KRN_OK);
    // Cast again, as the earlier pointer may still refer to the weights before widening.
    conv_resource = dynamic_cast<ConvLayerResource*>(resource);
    RETURN_ON_NEQ(ArmLayerAcc::Init(context, conv_2d_param_.get(), resource, inputs, outputs), KRN_OK);
    // Group, blob ranks and filter size, before the inner convolution packs.
    RETURN_ON_NEQ(CheckConvShapes(conv_param, conv_resource, inputs, outputs, 1, false), KRN_OK);
    // Reshape compares against these counts and refuses a change, while batch and length may vary.
    input_channels_ = ArmConvDim(inputs[0], 1);
    output_channels_ = ArmConvDim(outputs[0], 1);
    conv_acc_impl_ = std::make_shared<ArmConvLayerCommon>();
    return conv_acc_impl_->Init(context, conv_2d_param_.get(), resource, inputs, outputs);
}

Status ArmConv1DLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Still null when Init has not run or returned early on an error.
    if (!conv_acc_impl_) {
        return Conv1DImplNil();
    }
    // The weights were packed for the channel counts of Init.
    if (inputs.empty() || outputs.empty() || inputs[0]->GetBlobDesc().dims.size() != 3 ||
        outputs[0]->GetBlobDesc().dims.size() != 3 || ArmConvDim(inputs[0], 1) != input_channels_ ||
        ArmConvDim(outputs[0], 1) != output_channels_ || ArmConvDim(inputs[0], 0) != ArmConvDim(outputs[0], 0) ||
        ArmConvDim(inputs[0], 2) < 0 || ArmConvDim(outputs[0], 2) < 0) {
        return Conv1DParamInvalid();
    }
    RETURN_ON_NEQ(ArmLayerAcc::Reshape(inputs, outputs), KRN_OK);
    // The shape step has derived the layer's pads for the new length.
    RETURN_ON_NEQ(Derive2DParam(), KRN_OK);
    return conv_acc_impl_->Reshape(inputs, outputs);
}

Status ArmConv1DLayerAcc::Derive2DParam() {
    auto* conv_param = dynamic_cast<ConvLayerParam*>(layer_param_);
    if (!conv_param) {
        return ArmConvParamNil();
    }
    // The derivation below indexes the lists without checks of its own, so their lengths are
    // settled here.
    if (!Conv1DListsFit(*conv_param)) {
        return Conv1DParamInvalid();
    }
    // Height carries the sequence, width is 1: lists are (width, height) and
    // pads (left, right, top, bottom).
    return ArmConvDeriveRecord(layer_param_, &conv_2d_param_, [](ConvLayerParam& p) {
        // Kernel 3, stride 2 and pads {1, 1} become {1, 3}, {1, 2} and {0, 0, 1, 1}. Each braced
        // list is built before the assignment replaces the vector, so it still reads the old
        // elements.
        p.kernels = {1, p.kernels[0]};
        p.strides = {1, p.strides[0]};
        p.dilations = {1, p.dilations[0]};
        p.pads = {0, 0, p.pads[0], p.pads[1]};
    });
}

std::vector<DataFormat> ArmConv1DLayerAcc::SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) {
    // A three-dimensional blob is asked about as a four-dimensional one; other ranks pass
    // unchanged.
    return ArmLayerAcc::SupportDataFormat(data_type, dims_size == 3 ? 4 : dims_size, blob_type);
}

bool ArmConv1DLayerAcc::KeepsPadLanesZero() const {
    return true;
}

Status ArmConv1DLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (converted_resource_) {
        // The inner convolution copied the weights in Init.
        converted_resource_.reset();
        // The base class was initialised with the converted resource, so its pointer goes back to
        // the one given to Init once the copy is released. Later calls find converted_resource_
        // empty and skip this.
        resource_ = layer_resource_;
    }
    if (!conv_acc_impl_) {
        return Conv1DImplNil();
    }
    return conv_acc_impl_->Forward(inputs, outputs);
}

bool ArmConv1DLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT;
}

REGISTER_ARM_ACC(ArmConv1DLayerAcc, LAYER_CONVOLUTION_1D);
REGISTER_ARM_LAYOUT(LAYER_CONVOLUTION_1D, DATA_FORMAT_NC4HW4);

}  // namespace krni
