/*
 * Runs a convolution with one filter per channel in a single pass instead of one dispatch per
 * group. Reshape, inherited from the common class, calls the overrides here to pack the filter and
 * write the record, and the latter also decides whether a special 5 x 1 or 1 x 5 kernel applies.
 * That decision sits in two flags which the kernel name and both size methods read, so the record
 * step has to run before them.
 */
#include "krn/device/metal/acc/convolution/metal_conv_layer_depthwise.h"

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/utils/dims_function_utils.h"

namespace krni {

MetalConvLayerDepthwise::~MetalConvLayerDepthwise() = default;

bool MetalConvLayerDepthwise::isPrefered(const ConvLayerParam* param, const std::vector<Blob*>& inputs,
                                         const std::vector<Blob*>& outputs) {
    if (!param || inputs.empty() || outputs.empty()) {
        return false;
    }
    // Both counts must equal the group: 8 in, 8 out and group 8 qualify, but 8 in and 16 out do
    // not. One channel in and out with group 1 qualifies too.
    return param->group == DimsFunctionUtils::GetDim(inputs[0]->GetBlobDesc().dims, 1) &&
           param->group == DimsFunctionUtils::GetDim(outputs[0]->GetBlobDesc().dims, 1);
}

Status MetalConvLayerDepthwise::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Bypasses the common Forward, which would loop over the groups, here as many as there are
    // channels.
    return MetalLayerAcc::Forward(inputs, outputs);
}

Status MetalConvLayerDepthwise::AllocateBufferWeight(const std::vector<Blob*>& inputs,
                                                     const std::vector<Blob*>& outputs) {
    // Leaves is_channel_4x_ at false; the overrides in this class do not consult it.
    return PackDepthwiseWeight();
}

Status MetalConvLayerDepthwise::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                    const std::vector<Blob*>& outputs) {
    ConvLayerParam* param = ConvParam();
    if (!param) {
        return MetalLayerParamNil();
    }
    MetalConvParams record = MetalConvGeometry(*param, inputs, outputs);
    // Slices span all channels rather than one group, and the per-group words stay 0.
    record.input_slice = MetalSlices(DimsFunctionUtils::GetDim(inputs[0]->GetBlobDesc().dims, 1));
    record.output_slice = MetalSlices(DimsFunctionUtils::GetDim(outputs[0]->GetBlobDesc().dims, 1));
    RETURN_ON_NEQ(NewMetalParamBuffer(record, &param_buffer_), KRN_OK);
    // The flags are only ever switched on. They depend on the layer's parameters, not on the blob
    // shapes.
    if (record.stride_x == 1 && record.stride_y == 1 && record.dilation_x == 1 && record.dilation_y == 1) {
        use_5x1_kernel_ = use_5x1_kernel_ || (record.kernel_x == 5 && record.kernel_y == 1);
        use_1x5_kernel_ = use_1x5_kernel_ || (record.kernel_x == 1 && record.kernel_y == 5);
    }
    return Status();
}

std::string MetalConvLayerDepthwise::KernelName(const std::vector<Blob*>& inputs,
                                                const std::vector<Blob*>& outputs) {
    if (use_5x1_kernel_) {
        return "convolution_depthwise5x1_h8w4";
    }
    return use_1x5_kernel_ ? "convolution_depthwise1x5_h4w8" : "convolution_depthwise";
}

Status MetalConvLayerDepthwise::ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                                  MTLSize& size) {
    // For the special kernels this is a fixed tile, and ComputeThreadgroupSize says how many tiles
    // cover the output.
    if (use_5x1_kernel_) {
        size = MTLSizeMake(4, 8, 1);
    } else if (use_1x5_kernel_) {
        size = MTLSizeMake(8, 4, 1);
    } else {
        size = GetDefaultThreadSize(outputs[0]->GetBlobDesc().dims, false);
    }
    return Status();
}

Status MetalConvLayerDepthwise::ComputeThreadgroupSize(const std::vector<Blob*>& inputs,
                                                       const std::vector<Blob*>& outputs, MTLSize& size) {
    const MetalShape shape = GetMetalShape(outputs[0]->GetBlobDesc().dims);
    const int64_t width = DimsFunctionUtils::GetDim(outputs[0]->GetBlobDesc().dims, 3);
    const int64_t depth = static_cast<int64_t>(shape.batch) * shape.slice;
    if (use_5x1_kernel_) {
        // Rounds up so that partial tiles count: width 10 and height 20 need 3 x 3 tiles of 4 x 8,
        // or 2 x 5 tiles of 8 x 4 in the next branch. Depth runs over the slices of all batch
        // items.
        size = MTLSizeMake((width + 3) / 4, (shape.height + 7) / 8, depth);
    } else if (use_1x5_kernel_) {
        size = MTLSizeMake((width + 7) / 8, (shape.height + 3) / 4, depth);
    } else {
        size = MTLSizeMake(0, 0, 0);
    }
    return Status();
}

}  // namespace krni
