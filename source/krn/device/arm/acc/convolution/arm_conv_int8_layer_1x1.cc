/*
 * Computes an int8 convolution with a 1x1 kernel as one matrix product per batch entry. Init packs
 * biases and weights together into blocks of 8 output channels, fills the scales and fusion
 * settings through the inherited methods, and leaves raw pointers to the buffers in kernel_param_.
 * DoForward reads those pointers, so a successful Init must come first. isPrefered decides whether
 * a layer fits; DoForward does not test the geometry again.
 */
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_1x1.h"

#include "krn/core/macro.h"
#include "krn/device/arm/acc/compute/compute_int8.h"
#include "krn/device/arm/acc/convolution/arm_conv_utils.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace krni {

ArmConvInt8Layer1x1::~ArmConvInt8Layer1x1() = default;

bool ArmConvInt8Layer1x1::isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs,
                                     const std::vector<Blob*>&) {
    if (!param || inputs.empty() || param->kernels.size() < 2 || param->strides.size() < 2 || param->pads.size() < 4) {
        return false;
    }
    // The plane must be strictly larger than the output channel count: with 64 output channels an
    // 8x8 plane is refused (64 > 64 is false) and a 9x8 plane passes.
    const bool geometry = param->group == 1 && param->kernels[0] == 1 && param->kernels[1] == 1 &&
                          param->strides[0] == 1 && param->strides[1] == 1 && param->pads[0] == 0 &&
                          param->pads[1] == 0 && param->pads[2] == 0 && param->pads[3] == 0;
    // The 4-row by 8-channel unit pays off only over few input channels and
    // a plane larger than the output channel count.
    return geometry && ArmConvDim(inputs[0], 1) <= 32 &&
           ArmConvDim(inputs[0], 2) * ArmConvDim(inputs[0], 3) > param->output_channel;
}

Status ArmConvInt8Layer1x1::Init(Context* context, LayerParam* param, LayerResource* resource,
                                 const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The base class's Init is called directly, not the common class's: the biases sit inside the
    // weight blocks, so buffer_bias_ is not built, and DoForward here does not consult
    // im2col_func_.
    RETURN_ON_NEQ(ArmLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    RETURN_ON_NEQ(allocateBufferWeightBias(inputs, outputs), KRN_OK);
    RETURN_ON_NEQ(allocateBufferScale(inputs, outputs), KRN_OK);
    RETURN_ON_NEQ(setFusionParam(inputs, outputs), KRN_OK);
    // These pointers borrow from the member buffers, so they are taken after the last step that
    // can replace one.
    kernel_param_->scales = buffer_scale_.data<void>();
    kernel_param_->weights = buffer_weight_.data<void>();
    return Status();
}

Status ArmConvInt8Layer1x1::allocateBufferWeightBias(const std::vector<Blob*>& inputs,
                                                     const std::vector<Blob*>& outputs) {
    return PackN8WeightBias(inputs, outputs);
}

Status ArmConvInt8Layer1x1::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ConvLayerParam*>(param_);
    if (!param || buffer_weight_.GetBytesSize() <= 0) {
        return ArmConvParamNil();
    }
    const long ic = ArmConvDim(inputs[0], 1), oc = ArmConvDim(outputs[0], 1);
    // With ic = 6 and oc = 10, pixels are 8 bytes apart on input and 12 on output; kc = 6 skips
    // the two input pad lanes, and n_stride = 16 spans both weight blocks.
    const long ic4 = (ic + 3) / 4 * 4, oc4 = (oc + 3) / 4 * 4;
    // Unit strides and no pads make the input and output planes equal, so one count steps through
    // both images.
    const long plane = ArmConvDim(outputs[0], 2) * ArmConvDim(outputs[0], 3);
    const int8_t* input = reinterpret_cast<const int8_t*>(GetBlobHandlePtr(inputs[0]->GetHandle()));
    int8_t* output = reinterpret_cast<int8_t*>(GetBlobHandlePtr(outputs[0]->GetHandle()));
    const int8_t* add = param->fusion_type != 0 && inputs.size() > 1
                            ? reinterpret_cast<const int8_t*>(GetBlobHandlePtr(inputs[1]->GetHandle()))
                            : nullptr;
    Q8GemmContext ctx;
    ctx.kc = static_cast<int>(ic);
    ctx.k_stride = static_cast<int>(ic);
    // The pad lanes up to up4(oc) have zero weights, bias and scale: computing
    // them writes the zeros the NHWC4 layout keeps there.
    ctx.n = static_cast<int>(oc4);
    ctx.n_stride = static_cast<int>((oc + 7) / 8 * 8);
    ctx.input_stride = static_cast<int>(ic4);
    ctx.packed_weight = static_cast<const int8_t*>(kernel_param_->weights);
    ctx.output_stride = static_cast<int>(oc4);
    ctx.scale = static_cast<const float*>(kernel_param_->scales);
    ctx.relu = relu_mode_;
    ctx.add_scale = add ? buffer_add_scale_.data<float>() : nullptr;
    ctx.relu6_max = buffer_relu6_max_.GetBytesSize() > 0 ? buffer_relu6_max_.data<int8_t>() : nullptr;
    const long batch = ArmConvDim(outputs[0], 0);
    for (long n = 0; n < batch; ++n) {
        ctx.input = input + n * plane * ic4;
        ctx.output = output + n * plane * oc4;
        ctx.add_input = add ? add + n * plane * oc4 : nullptr;
        ComputeQ8Gemm(&ctx, plane, oc4, 4, 8);
    }
    return Status();
}

}  // namespace krni
