/*
 * Runs element-wise layers with one input on Metal. Each reshape packs the blob shapes, and for
 * two layers their scalar parameters, into a record buffer, and a dispatch then covers the output
 * slice by slice. The base class supplies the record, the grid and the binding, so a plain member
 * adds no more than a kernel name. Elu and SignedMul replace the record step, because their
 * records carry extra scalars, but take the same shape words from FillMetalUnaryShape. The
 * registrations at the end tie the classes to layer types and to the NC4HW4 layout.
 */
#include "krn/device/metal/acc/metal_unary_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"

namespace krni {

MetalUnaryLayerAcc::~MetalUnaryLayerAcc() = default;

Status MetalUnaryLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    const DimsVector& input_dims = inputs[0]->GetBlobDesc().dims;
    const DimsVector& output_dims = outputs[0]->GetBlobDesc().dims;
    MetalDefaultParams params = GetDefaultMetalParams(input_dims, output_dims);
    // Must follow the default fill: it overwrites the shape words so that dims from 3 on count as
    // width. For an input of 2x8x5x6x7 the width becomes 6 * 7 = 42, and the size is recomputed
    // from that width.
    FillMetalUnaryShape(input_dims, output_dims, &params);
    return NewMetalParamBuffer(params, &param_buffer_);
}

std::string MetalUnaryLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return "";
}

Status MetalUnaryLayerAcc::ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                             MTLSize& size) {
    const DimsVector& dims = outputs[0]->GetBlobDesc().dims;
    // One thread serves one spatial position of one slice of one batch entry. An output of
    // 2x10x4x5 gives a grid of 20 by 3 by 2, because ten channels round up to three slices of
    // four.
    size = MTLSizeMake(DimsFunctionUtils::GetDimProduct(dims, 2), MetalSlices(DimsFunctionUtils::GetDim(dims, 1)),
                       DimsFunctionUtils::GetDim(dims, 0));
    return Status();
}

Status MetalUnaryLayerAcc::SetKernelEncoderParam(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                                 const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(MetalLayerAcc::SetKernelEncoderParam(encoder, inputs, outputs), KRN_OK);
    // The slice count alone cannot tell how many channels are real, since 9 to 12 channels all
    // make three slices, so the count is bound as well. It is set only after the base binding
    // succeeded.
    SetChannelCount(encoder, outputs[0], 3);
    return Status();
}

Status MetalEluLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<EluLayerParam*>(layer_param_);
    // A null parameter and one of another type both give null here. Returning before the upload
    // leaves param_buffer_ as it was.
    if (!param) {
        LOGE("Error: EluLayerParam is nil\n");
        return Status(KRNERR_MODEL_ERR, "EluLayerParam is nil");
    }
    MetalEluParams record;
    FillMetalUnaryShape(inputs[0]->GetBlobDesc().dims, outputs[0]->GetBlobDesc().dims, &record);
    record.alpha = param->alpha;
    // The batch is not among the words that FillMetalUnaryShape writes, so it has to be set apart.
    record.batch = DimsFunctionUtils::GetDim(outputs[0]->GetBlobDesc().dims, 0);
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalEluLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return "elu";
}

Status MetalSignedMulLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                   const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<SignedMulLayerParam*>(layer_param_);
    if (!param) {
        LOGE("Error: SignedMulLayerParam is nil\n");
        return Status(KRNERR_MODEL_ERR, "SignedMulLayerParam is nil");
    }
    // Rebuilt on every reshape: a record kept from the first shape would
    // describe extents the blobs no longer have.
    MetalSignedMulParams record;
    FillMetalUnaryShape(inputs[0]->GetBlobDesc().dims, outputs[0]->GetBlobDesc().dims, &record);
    record.batch = DimsFunctionUtils::GetDim(outputs[0]->GetBlobDesc().dims, 0);
    record.alpha = param->alpha;
    record.beta = param->beta;
    // The reciprocal below would be infinite for zero. A gamma of -0.0f compares equal to 0.0f and
    // is refused too.
    if (param->gamma == 0.0f) {
        LOGE("Error: SignedMulLayerParam.gamma should not be 0\n");
        return Status(KRNERR_MODEL_ERR, "SignedMulLayerParam gamma=0");
    }
    // The record carries the reciprocal in place of gamma itself: a gamma of 4 is stored as 0.25.
    record.gamma_inv = 1.0f / param->gamma;
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalSignedMulLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The name depends on the current input shape, so a reshape from 4 to 8 channels switches
    // kernels. Three channels also fill one slice, yet they take the general kernel.
    return DimsFunctionUtils::GetDim(inputs[0]->GetBlobDesc().dims, 1) == 4 ? "signed_mul_fused_channel4"
                                                                            : "signed_mul_fused";
}

// A layer type needs both lines, one for its class and one for its layout. The inherited grid
// counts slices of four channels, so a member added here has to keep NC4HW4.
REGISTER_METAL_ACC(MetalReluLayerAcc, LAYER_RELU);
REGISTER_METAL_LAYOUT(LAYER_RELU, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalSigmoidLayerAcc, LAYER_SIGMOID);
REGISTER_METAL_LAYOUT(LAYER_SIGMOID, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalAbsLayerAcc, LAYER_ABS);
REGISTER_METAL_LAYOUT(LAYER_ABS, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalNegLayerAcc, LAYER_NEG);
REGISTER_METAL_LAYOUT(LAYER_NEG, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalEluLayerAcc, LAYER_ELU);
REGISTER_METAL_LAYOUT(LAYER_ELU, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalLogSigmoidLayerAcc, LAYER_LOGSIGMOID);
REGISTER_METAL_LAYOUT(LAYER_LOGSIGMOID, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalSignLayerAcc, LAYER_SIGN);
REGISTER_METAL_LAYOUT(LAYER_SIGN, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalCosLayerAcc, LAYER_COS);
REGISTER_METAL_LAYOUT(LAYER_COS, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalAcosLayerAcc, LAYER_ACOS);
REGISTER_METAL_LAYOUT(LAYER_ACOS, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalTanLayerAcc, LAYER_TAN);
REGISTER_METAL_LAYOUT(LAYER_TAN, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalReciprocalLayerAcc, LAYER_RECIPROCAL);
REGISTER_METAL_LAYOUT(LAYER_RECIPROCAL, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalFloorLayerAcc, LAYER_FLOOR);
REGISTER_METAL_LAYOUT(LAYER_FLOOR, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalCeilLayerAcc, LAYER_CEIL);
REGISTER_METAL_LAYOUT(LAYER_CEIL, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalSignedMulLayerAcc, LAYER_SIGNED_MUL);
REGISTER_METAL_LAYOUT(LAYER_SIGNED_MUL, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalGeluLayerAcc, LAYER_GELU);
REGISTER_METAL_LAYOUT(LAYER_GELU, DATA_FORMAT_NC4HW4);

}  // namespace krni
