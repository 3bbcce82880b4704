/*
 * Sets up a transposed convolution with one filter per channel and leaves the encoding to the base
 * layer. The record starts as the geometry shared with the convolution layers, receives whole-blob
 * slice counts, then gets its tap steps from the inherited ComputeDeconvParam before it is
 * uploaded. Weights are packed by the same kind of helper, and the thread grid follows the
 * output's dims.
 */
#include "krn/device/metal/acc/deconvolution/metal_deconv_layer_depthwise.h"

#include "krn/core/macro.h"
#include "krn/device/metal/acc/convolution/metal_conv_layer_depthwise.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/utils/dims_function_utils.h"

namespace krni {

MetalDeconvLayerDepthwise::~MetalDeconvLayerDepthwise() = default;

bool MetalDeconvLayerDepthwise::isPrefered(const ConvLayerParam* param, const std::vector<Blob*>& inputs,
                                           const std::vector<Blob*>& outputs) {
    return MetalConvLayerDepthwise::isPrefered(param, inputs, outputs);
}

Status MetalDeconvLayerDepthwise::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    ConvLayerParam* param = ConvParam();
    if (!param || param->group != DimsFunctionUtils::GetDim(inputs[0]->GetBlobDesc().dims, 1)) {
        LOGE("Error: group is not supported\n");
        return Status(KRNERR_LAYER_ERR, "group is not supported");
    }
    // Names MetalLayerAcc explicitly, so the parent's Forward with its dispatches per item and
    // group is bypassed.
    return MetalLayerAcc::Forward(inputs, outputs);
}

Status MetalDeconvLayerDepthwise::AllocateBufferWeight(const std::vector<Blob*>& inputs,
                                                       const std::vector<Blob*>& outputs) {
    return PackDepthwiseWeight();
}

Status MetalDeconvLayerDepthwise::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                      const std::vector<Blob*>& outputs) {
    ConvLayerParam* param = ConvParam();
    if (!param) {
        return MetalLayerParamNil();
    }
    MetalConvParams record = MetalConvGeometry(*param, inputs, outputs);
    // Slices count quads over the blob's full channel dim, not per group: 10 channels give 3.
    record.input_slice = MetalSlices(DimsFunctionUtils::GetDim(inputs[0]->GetBlobDesc().dims, 1));
    record.output_slice = MetalSlices(DimsFunctionUtils::GetDim(outputs[0]->GetBlobDesc().dims, 1));
    // Works on the record in place, so it must come before the upload. Stride 2 with dilation 3
    // has lcm 6, giving kernel_delta 2 and input_delta 3. A failure returns before param_buffer_
    // is touched.
    RETURN_ON_NEQ(ComputeDeconvParam(record), KRN_OK);
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalDeconvLayerDepthwise::KernelName(const std::vector<Blob*>& inputs,
                                                  const std::vector<Blob*>& outputs) {
    return "deconv_depthwise";
}

Status MetalDeconvLayerDepthwise::ComputeThreadSize(const std::vector<Blob*>& inputs,
                                                    const std::vector<Blob*>& outputs, MTLSize& size) {
    size = GetDefaultThreadSize(outputs[0]->GetBlobDesc().dims, false);
    return Status();
}

}  // namespace krni
