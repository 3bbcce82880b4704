/*
 * Runs deconvolutions through one of three kernels, depending on how the channels of a group fall
 * on the slices of four. The weight step sets two flags for this, and the record, the kernel name
 * and the dispatch offsets are all derived from them, so it has to run before the others. Weight
 * packing, record and kernel form a matched set: changing the choice in one place means changing
 * it in the rest.
 */
#include "krn/device/metal/acc/deconvolution/metal_deconv_layer_common.h"

#include <algorithm>
#include <numeric>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_function_utils.h"

namespace krni {

namespace {

int DeconvChannels(const std::vector<Blob*>& blobs) {
    return DimsFunctionUtils::GetDim(blobs[0]->GetBlobDesc().dims, 1);
}

}  // namespace

MetalDeconvLayerCommon::~MetalDeconvLayerCommon() = default;

// Accepts any arguments, a null param included, since this class is the fallback when the
// depthwise one does not apply.
bool MetalDeconvLayerCommon::isPrefered(const ConvLayerParam* param, const std::vector<Blob*>& inputs,
                                        const std::vector<Blob*>& outputs) {
    return true;
}

Status MetalDeconvLayerCommon::ComputeDeconvParam(MetalConvParams& params) {
    // A step below 1 has no lcm (and hung the subtraction gcd).
    if (params.stride_x < 1 || params.stride_y < 1 || params.dilation_x < 1 || params.dilation_y < 1) {
        LOGE("Error: ConvLayerParam is invalid\n");
        return Status(KRNERR_PARAM_ERR, "Error: ConvLayerParam is invalid");
    }
    // An output position is reached from input i and tap k at i * stride + k * dilation, less the
    // padding. Stepping the taps by lcm / dilation and the inputs by lcm / stride in the opposite
    // direction stays on the same output. Stride 2 with dilation 3 has lcm 6: every 2nd tap meets
    // every 3rd input.
    const int64_t lcm_x = std::lcm(static_cast<int64_t>(params.stride_x), static_cast<int64_t>(params.dilation_x));
    const int64_t lcm_y = std::lcm(static_cast<int64_t>(params.stride_y), static_cast<int64_t>(params.dilation_y));
    params.kernel_delta_x = static_cast<int32_t>(lcm_x / params.dilation_x);
    params.kernel_delta_y = static_cast<int32_t>(lcm_y / params.dilation_y);
    params.input_delta_x = static_cast<int32_t>(lcm_x / params.stride_x);
    params.input_delta_y = static_cast<int32_t>(lcm_y / params.stride_y);
    return Status();
}

Status MetalDeconvLayerCommon::AllocateBufferWeight(const std::vector<Blob*>& inputs,
                                                    const std::vector<Blob*>& outputs) {
    ConvLayerParam* param = ConvParam();
    auto* resource = dynamic_cast<ConvLayerResource*>(layer_resource_);
    if (!param || !resource) {
        return MetalLayerParamNil();
    }
    const int group = param->group, ic = DeconvChannels(inputs), oc = DeconvChannels(outputs);
    // True when each group fills whole slices: group 2 with 16 inputs and 8 outputs has 8 and 4
    // per group. Testing group > 1 first also keeps a group of 0 out of the divisions.
    is_channel_4x_ = group == 1 || (group > 1 && (ic / group) % 4 == 0 && (oc / group) % 4 == 0);
    use_group2_in2_out1_ = group == 2 && oc / group == 1 && ic / group == 2;
    // The flags are set before this return because the later steps read them on each Reshape, even
    // when the weights are reused.
    if (buffer_weight_) {
        return Status();
    }
    const DimsVector dims = {oc, ic, param->kernels[1], param->kernels[0]};
    Status status;
    // The first two kernels read blocks of 4 x 4 channels, the general one blocks of four lanes,
    // so the packing has to follow the same flags as KernelName.
    buffer_weight_ =
        is_channel_4x_ || use_group2_in2_out1_
            ? AllocatePackedGOIHW16MetalBufferFormRawBuffer(resource->filter_handle, dims, group, status, true)
            : AllocatePackedGOIHW4MetalBufferFormRawBuffer(resource->filter_handle, dims, group, status, true);
    return status;
}

Status MetalDeconvLayerCommon::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                   const std::vector<Blob*>& outputs) {
    ConvLayerParam* param = ConvParam();
    if (!param) {
        return MetalLayerParamNil();
    }
    const int group = param->group, ic = DeconvChannels(inputs), oc = DeconvChannels(outputs);
    MetalConvParams record = MetalConvGeometry(*param, inputs, outputs);
    if (is_channel_4x_ || use_group2_in2_out1_) {
        // Two groups of 2 inputs and 1 output share one slice per side, so 1 / 2 gives 0 and the
        // minimum of 1 is needed. For 16 inputs and 8 outputs in two groups the results are 2 and
        // 1.
        record.input_slice = std::max(1, MetalSlices(ic) / group);
        record.output_slice = std::max(1, MetalSlices(oc) / group);
        record.input_group_slice = record.input_slice;
    } else {
        // Groups here need not start on a slice: with 6 inputs in 3 groups, the second starts at
        // channel 2 of the first slice. The record therefore carries channel counts per group next
        // to the slices.
        record.input_slice = MetalSlices(ic / group);
        record.input_per_group = ic / group;
        record.output_slice = MetalSlices(oc / group);
        record.output_per_group = oc / group;
    }
    RETURN_ON_NEQ(ComputeDeconvParam(record), KRN_OK);
    return NewMetalParamBuffer(record, &param_buffer_);
}

Status MetalDeconvLayerCommon::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    ConvLayerParam* param = ConvParam();
    if (!param) {
        return MetalLayerParamNil();
    }
    const int group = param->group, ic = DeconvChannels(inputs), oc = DeconvChannels(outputs);
    // Has to precede the slice counts below, which divide by group.
    if (group < 1) {
        LOGE("Error: ConvLayerParam is invalid\n");
        return Status(KRNERR_PARAM_ERR, "Error: ConvLayerParam is invalid");
    }
    const DimsVector& out = outputs[0]->GetBlobDesc().dims;
    const uint64_t element = DataTypeUtils::GetBytesSize(outputs[0]->GetBlobDesc().data_type);
    const uint64_t taps = static_cast<uint64_t>(param->kernels[0]) * param->kernels[1];
    const uint64_t isl = std::max(1, MetalSlices(ic) / group), osl = std::max(1, MetalSlices(oc) / group);
    MetalGroupedDispatch dispatch;
    dispatch.groups = group;
    dispatch.kernel = KernelName(inputs, outputs);
    if (is_channel_4x_) {
        // Whole slices per group let plain byte offsets select a group. Two groups of 8 inputs and
        // 4 outputs with a 3 x 3 filter and 2-byte elements step the weights by 16 x 2 x 9 x 2 x 1
        // = 576 bytes and the bias by 8.
        dispatch.input_step = MetalBatchBytes(inputs[0], outputs[0]) / group;
        dispatch.output_step = MetalBatchBytes(outputs[0], outputs[0]) / group;
        dispatch.weight_step = 16 * element * taps * isl * osl;
        dispatch.bias_step = 4 * element * osl;
        dispatch.grid = MTLSizeMake(DimsFunctionUtils::GetDim(out, 3), DimsFunctionUtils::GetDim(out, 2), osl);
    } else if (use_group2_in2_out1_) {
        // Both outputs lie in the same slice, so one dispatch handles the two groups together and
        // no step between groups is set.
        dispatch.groups = 1;
        dispatch.group_index = false;
        dispatch.grid = MTLSizeMake(DimsFunctionUtils::GetDim(out, 3), DimsFunctionUtils::GetDim(out, 2), osl);
    } else {
        const uint64_t gic = ic / group, goc = oc / group;
        // Only weights and bias are stepped, as a group may begin inside a slice of the input or
        // output. The bias is stepped by channels, not slices: 6 inputs and 9 outputs in 3 groups,
        // 3 x 3 and 2-byte elements, give 144 bytes of weights and 6 of bias.
        dispatch.weight_step = 4 * element * taps * gic * MetalSlices(static_cast<int>(goc));
        dispatch.bias_step = element * goc;
        dispatch.grid = MTLSizeMake(DimsFunctionUtils::GetDim(out, 3), DimsFunctionUtils::GetDim(out, 2),
                                    MetalSlices(static_cast<int>(goc)));
    }
    return EncodeGroupedDispatches(dispatch, inputs, outputs);
}

std::string MetalDeconvLayerCommon::KernelName(const std::vector<Blob*>& inputs,
                                               const std::vector<Blob*>& outputs) {
    // The two flags exclude each other, since one output per group is not a multiple of four.
    // Before the weight step has run both are at their initial values, so the name is meaningful
    // only after it.
    if (is_channel_4x_) {
        return "deconv_common_group_channel_in4x_out4x";
    }
    return use_group2_in2_out1_ ? "deconv_common_group_channel_in2_out1_group2" : "deconv_common_group_channel";
}

}  // namespace krni
