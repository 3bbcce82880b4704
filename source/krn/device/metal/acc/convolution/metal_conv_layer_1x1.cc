/*
 * Sets up the Metal dispatch of a convolution with a 1 x 1 kernel: whether it applies, which
 * kernel runs, its parameter record and its thread grid. One flag, is_channel_4x_, selects the
 * kernel, the units of the record and the grid height, so these three have to change together.
 */
#include "krn/device/metal/acc/convolution/metal_conv_layer_1x1.h"

#include <algorithm>

#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/utils/dims_function_utils.h"

namespace krni {

namespace {

// Reads dimension 1 of the first blob; the list must not be empty, as index 0 is not checked.
int PointwiseChannels(const std::vector<Blob*>& blobs) {
    return DimsFunctionUtils::GetDim(blobs[0]->GetBlobDesc().dims, 1);
}

}  // namespace

MetalConvLayer1x1::~MetalConvLayer1x1() = default;

bool MetalConvLayer1x1::isPrefered(const ConvLayerParam* param, const std::vector<Blob*>& inputs,
                                   const std::vector<Blob*>& outputs) {
    // The list sizes are tested before indexing, so a null or incomplete param gives false.
    if (!param || param->strides.size() < 2 || param->kernels.size() < 2 || param->dilations.size() < 2 ||
        param->pads.empty()) {
        return false;
    }
    return param->strides[0] == 1 && param->kernels[0] == 1 && param->kernels[1] == 1 && param->dilations[0] == 1 &&
           param->dilations[1] == 1 && param->pads[0] == 0 && param->strides[1] == 1;
}

Status MetalConvLayer1x1::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return MetalLayerAcc::Forward(inputs, outputs);
}

Status MetalConvLayer1x1::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    ConvLayerParam* param = ConvParam();
    if (!param) {
        return MetalLayerParamNil();
    }
    const int group = param->group, ic = PointwiseChannels(inputs), oc = PointwiseChannels(outputs);
    MetalConvParams record = MetalConvGeometry(*param, inputs, outputs);
    record.input_slice = MetalSlices(ic);
    // The 4x kernel counts its group share in slices, the common one in channels: with 16 input
    // channels and 2 groups, that is MetalSlices(16) / 2 against 8.
    record.input_per_group = is_channel_4x_ ? MetalSlices(ic) / group : ic / group;
    record.output_slice = MetalSlices(oc);
    record.output_per_group = is_channel_4x_ ? MetalSlices(oc) / group : oc / group;
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalConvLayer1x1::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return is_channel_4x_ ? "convolution_1x1_4x" : "convolution_1x1_common";
}

Status MetalConvLayer1x1::ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                            MTLSize& size) {
    ConvLayerParam* param = ConvParam();
    if (!param) {
        return MetalLayerParamNil();
    }
    const DimsVector& out = outputs[0]->GetBlobDesc().dims;
    const int oc = PointwiseChannels(outputs);
    const int64_t plane =
        static_cast<int64_t>(DimsFunctionUtils::GetDim(out, 2)) * DimsFunctionUtils::GetDim(out, 3);
    // The common kernel slices the outputs group by group: 12 outputs in 4 groups need 4 *
    // MetalSlices(3), not MetalSlices(12).
    const int64_t quads = is_channel_4x_ ? MetalSlices(oc)
                                         : static_cast<int64_t>(param->group) * MetalSlices(oc / param->group);
    // The grid is height * width by slices by batch. MTLSize fields are unsigned, so negative
    // values are held at 0 instead of turning into huge counts.
    size = MTLSizeMake(std::max<int64_t>(plane, 0), std::max<int64_t>(quads, 0),
                       std::max(DimsFunctionUtils::GetDim(out, 0), 0));
    return Status();
}

}  // namespace krni
