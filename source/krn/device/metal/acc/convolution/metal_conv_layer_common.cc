/*
 * Runs a grouped convolution as one dispatch per batch item and group, and supplies the checks,
 * geometry and encoding loop that related layers share. Reshape packs the weights, binds a bias
 * and writes the parameter record, in that order, since each step uses what the one before it
 * left. Forward turns the same choice of packing, is_channel_4x_, into byte steps per group and
 * passes them to EncodeGroupedDispatches, which adds the batch offsets and drives the encoder.
 * Weights and bias survive later Reshapes, while the record follows the current shapes.
 */
#include "krn/device/metal/acc/convolution/metal_conv_layer_common.h"

#include <algorithm>
#include <cstdint>

#include "krn/core/macro.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_function_utils.h"
#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_compute_command_encoder.h"

namespace krni {

namespace {

Status ConvParamInvalid() {
    LOGE("Error: ConvLayerParam is invalid\n");
    return Status(KRNERR_PARAM_ERR, "Error: ConvLayerParam is invalid");
}

// An empty list answers true, so the caller compares the list sizes separately.
bool AllAtLeastOne(const std::vector<int>& values) {
    return std::all_of(values.begin(), values.end(), [](int v) { return v >= 1; });
}

Status WeightsMissing() {
    LOGE("Error: convolution weights are not uploaded\n");
    return Status(KRNERR_LAYER_ERR, "Error: convolution weights are not uploaded");
}

// Reads blobs[0] unchecked; callers rely on CheckMetalConvLayer having rejected empty lists and
// blobs with fewer than two dims.
int Channels(const std::vector<Blob*>& blobs) {
    return DimsFunctionUtils::GetDim(blobs[0]->GetBlobDesc().dims, 1);
}

}  // namespace

Status CheckMetalConvLayer(LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                           const std::vector<Blob*>& outputs, int axes) {
    auto* conv = dynamic_cast<ConvLayerParam*>(param);
    if (!conv) {
        return MetalLayerParamNil();
    }
    auto* weights = dynamic_cast<ConvLayerResource*>(resource);
    if (!weights) {
        LOGE("Error: ConvLayerResource is nil\n");
        return Status(KRNERR_PARAM_ERR, "Error: ConvLayerResource is nil");
    }
    // Has to precede the Channels calls below, which read the first blob of each list.
    if (inputs.empty() || outputs.empty() || inputs[0]->GetBlobDesc().dims.size() < 2 ||
        outputs[0]->GetBlobDesc().dims.size() < 2) {
        return ConvParamInvalid();
    }
    // The test below relies on its order: group < 1 is rejected before the remainders are taken.
    // With 6 input and 8 output channels, group 2 passes, while group 4 fails because 6 % 4 is 2.
    const int ic = Channels(inputs), oc = Channels(outputs), group = conv->group;
    const size_t entries = static_cast<size_t>(axes);
    // A group of 0 would divide, a stride or dilation of 0 would hang the
    // deconvolution steps, and every list entry is read unchecked below.
    if (ic < 1 || oc < 1 || group < 1 || ic % group != 0 || oc % group != 0 || conv->kernels.size() != entries ||
        conv->strides.size() != entries || conv->dilations.size() != entries || conv->pads.size() != 2 * entries ||
        !AllAtLeastOne(conv->kernels) || !AllAtLeastOne(conv->strides) || !AllAtLeastOne(conv->dilations)) {
        return ConvParamInvalid();
    }
    // A shorter bias would be zero-padded silently.
    if (conv->has_bias != 0 && weights->bias_handle.GetDataCount() < oc) {
        return ConvParamInvalid();
    }
    return Status();
}

MetalConvParams MetalConvGeometry(const ConvLayerParam& param, const std::vector<Blob*>& inputs,
                                  const std::vector<Blob*>& outputs) {
    const DimsVector& in = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out = outputs[0]->GetBlobDesc().dims;
    // Zeroed first, so the words that are not set here reach the caller as 0 and it fills in only
    // those its kernel needs.
    MetalConvParams record = {};
    record.input_width = DimsFunctionUtils::GetDim(in, 3);
    record.input_height = DimsFunctionUtils::GetDim(in, 2);
    record.input_size = record.input_width * record.input_height;
    record.output_width = DimsFunctionUtils::GetDim(out, 3);
    record.output_height = DimsFunctionUtils::GetDim(out, 2);
    record.output_size = record.output_width * record.output_height;
    record.batch = DimsFunctionUtils::GetDim(out, 0);
    const bool one_axis = param.kernels.size() == 1;
    // Lists checked by CheckMetalConvLayer: axes entries, pads twice as many.
    record.kernel_x = one_axis ? 1 : param.kernels[0];
    // Lists run x first, then y: kernels {3, 5} give kernel_x 3, kernel_y 5 and kernel_size 15. A
    // single entry {5} gives kernel_x 1 and kernel_y 5.
    record.kernel_y = one_axis ? param.kernels[0] : param.kernels[1];
    record.kernel_size = record.kernel_x * record.kernel_y;
    record.stride_x = one_axis ? 1 : param.strides[0];
    record.stride_y = one_axis ? param.strides[0] : param.strides[1];
    record.pad_x = one_axis ? 0 : param.pads[0];
    // Pads come in pairs per axis, so with two axes the y pad that counts is entry 2, not entry 1;
    // entries 1 and 3 are not copied into the record.
    record.pad_y = one_axis ? param.pads[0] : param.pads[2];
    record.dilation_x = one_axis ? 1 : param.dilations[0];
    record.dilation_y = one_axis ? param.dilations[0] : param.dilations[1];
    record.has_bias = param.has_bias;
    record.activation = param.activation_type;
    record.group = param.group;
    return record;
}

// The element size comes from `typed`, not from `blob`: Forward measures the input with the
// output's data type as well. For 6 channels, height 10, width 8 and 2-byte elements the result is
// 8 x 10 x 2 quads x 4 x 2 = 1280 bytes.
uint64_t MetalBatchBytes(Blob* blob, Blob* typed) {
    const DimsVector& dims = blob->GetBlobDesc().dims;
    const int64_t element = DataTypeUtils::GetBytesSize(typed->GetBlobDesc().data_type);
    // The first factor is widened so that the whole product is computed in 64 bits. A negative
    // product ends up as 0 instead of wrapping to a huge unsigned offset.
    const int64_t bytes = static_cast<int64_t>(DimsFunctionUtils::GetDim(dims, 3)) * DimsFunctionUtils::GetDim(dims, 2) *
                          MetalSlices(DimsFunctionUtils::GetDim(dims, 1)) * 4 * element;
    return bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
}

MetalConvLayerCommon::~MetalConvLayerCommon() = default;

bool MetalConvLayerCommon::isPrefered(const ConvLayerParam* param, const std::vector<Blob*>& inputs,
                                      const std::vector<Blob*>& outputs) {
    return true;
}

ConvLayerParam* MetalConvLayerCommon::ConvParam() const {
    return dynamic_cast<ConvLayerParam*>(layer_param_);
}

Status MetalConvLayerCommon::PackDepthwiseWeight() {
    ConvLayerParam* param = ConvParam();
    auto* resource = dynamic_cast<ConvLayerResource*>(layer_resource_);
    if (!param || !resource) {
        return MetalLayerParamNil();
    }
    // The filter does not depend on the blob shapes, so a buffer packed by an earlier Reshape is
    // kept.
    if (buffer_weight_) {
        return Status();
    }
    Status status;
    // Needs a kernel list of two entries, as kernels[1] is read without a check. The group count
    // takes the channel place, one filter plane per group.
    buffer_weight_ = AllocatePackedNC4HW4MetalBufferFormRawBuffer(
        resource->filter_handle, {1, param->group, param->kernels[1], param->kernels[0]}, status);
    return status;
}

Status MetalConvLayerCommon::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The weights go first for two reasons: AllocateBufferWeight sets is_channel_4x_, which
    // AllocateBufferParam reads, and a layer without bias borrows the weight buffer in
    // AllocateBufferBias.
    RETURN_ON_NEQ(AllocateBufferWeight(inputs, outputs), KRN_OK);
    RETURN_ON_NEQ(AllocateBufferBias(inputs, outputs), KRN_OK);
    return AllocateBufferParam(inputs, outputs);
}

Status MetalConvLayerCommon::AllocateBufferWeight(const std::vector<Blob*>& inputs,
                                                  const std::vector<Blob*>& outputs) {
    ConvLayerParam* param = ConvParam();
    auto* resource = dynamic_cast<ConvLayerResource*>(layer_resource_);
    if (!param || !resource) {
        return MetalLayerParamNil();
    }
    const int group = param->group, ic = Channels(inputs), oc = Channels(outputs);
    // Set before the early return, so it is refreshed on each call. With group 2, 8 input and 16
    // output channels, the per-group counts 4 and 8 give true; 12 input channels give 6 per group
    // and false. Group 1 is true whatever the channel counts.
    is_channel_4x_ = group == 1 || (group > 1 && (ic / group) % 4 == 0 && (oc / group) % 4 == 0);
    if (buffer_weight_) {
        return Status();
    }
    const bool one_axis = param->kernels.size() == 1;
    // A one-entry kernel {5} is described as height 1 and width 5, though the record puts it on y.
    // With one of the two sizes being 1, the filter values follow one another in the same sequence
    // either way.
    const DimsVector dims = {oc, ic, one_axis ? 1 : param->kernels[1], param->kernels[0]};
    Status status;
    buffer_weight_ = is_channel_4x_
                         ? AllocatePackedGOIHW16MetalBufferFormRawBuffer(resource->filter_handle, dims, group, status)
                         : AllocatePackedGOIHW4MetalBufferFormRawBuffer(resource->filter_handle, dims, group, status);
    return status;
}

Status MetalConvLayerCommon::AllocateBufferBias(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (buffer_bias_) {
        return Status();
    }
    ConvLayerParam* param = ConvParam();
    auto* resource = dynamic_cast<ConvLayerResource*>(layer_resource_);
    if (!param || !resource) {
        return MetalLayerParamNil();
    }
    if (param->has_bias == 0) {
        // Shares ownership of the weight buffer just to have something to bind. Were
        // AllocateBufferWeight not run before, this would store null and EncodeGroupedDispatches
        // would refuse to encode.
        buffer_bias_ = buffer_weight_;
        return Status();
    }
    Status status;
    buffer_bias_ = AllocateMetalBufferFormRawBuffer1D(resource->bias_handle, Channels(outputs), status);
    return status;
}

Status MetalConvLayerCommon::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    ConvLayerParam* param = ConvParam();
    if (!param) {
        return MetalLayerParamNil();
    }
    const int group = param->group, ic = Channels(inputs), oc = Channels(outputs);
    MetalConvParams record = MetalConvGeometry(*param, inputs, outputs);
    if (is_channel_4x_) {
        // The per-group words count quads here. For group above 1 the division is exact, since
        // each group fills whole quads: 16 channels in 2 groups are 4 slices, so 2 per group.
        record.input_slice = MetalSlices(ic) / group;
        record.input_per_group = record.input_slice;
        record.output_slice = MetalSlices(oc) / group;
        record.output_per_group = record.output_slice;
    } else {
        // Here the slices are rounded up within each group and the per-group words count channels:
        // 12 channels in 2 groups give 6 per group and 2 slices, the second only half used.
        record.input_slice = MetalSlices(ic / group);
        record.input_per_group = ic / group;
        record.output_slice = MetalSlices(oc / group);
        record.output_per_group = oc / group;
    }
    record.input_group_slice = record.input_slice;
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalConvLayerCommon::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Must follow the same flag as the packing in AllocateBufferWeight, because each kernel reads
    // its own weight layout.
    return is_channel_4x_ ? "convolution_common_4x" : "convolution_common";
}

Status MetalConvLayerCommon::ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                               MTLSize& size) {
    ConvLayerParam* param = ConvParam();
    if (!param) {
        return MetalLayerParamNil();
    }
    const DimsVector& out = outputs[0]->GetBlobDesc().dims;
    const int group = param->group, oc = Channels(outputs);
    const int width = param->kernels.size() == 1 ? 1 : DimsFunctionUtils::GetDim(out, 3);
    // The depth covers one group only, as Forward dispatches once per group: 16 output channels in
    // 2 groups give 2 in channel-quad mode. The clamps on the next line turn a negative size into
    // 0.
    const int depth = is_channel_4x_ ? std::max(1, MetalSlices(oc) / group) : MetalSlices(oc / group);
    size = MTLSizeMake(std::max(width, 0), std::max(DimsFunctionUtils::GetDim(out, 2), 0), std::max(depth, 0));
    return Status();
}

Status MetalConvLayerCommon::SetKernelEncoderParam(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                                   const std::vector<Blob*>& inputs,
                                                   const std::vector<Blob*>& outputs) {
    MetalLayerAcc::SetKernelEncoderParam(encoder, inputs, outputs);
    // Offset 0 suits kernels that handle all groups in a single dispatch; EncodeGroupedDispatches
    // binds these two indices itself, with a step per group.
    encoder->setBuffer(buffer_weight_, 0, 3);
    encoder->setBuffer(buffer_bias_, 0, 4);
    return Status();
}

Status MetalConvLayerCommon::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    ConvLayerParam* param = ConvParam();
    if (!param) {
        return MetalLayerParamNil();
    }
    // Tested again because the steps below divide by the group count; likewise the weight buffer
    // is tested before its length is read.
    if (param->group < 1) {
        return ConvParamInvalid();
    }
    if (!buffer_weight_) {
        return WeightsMissing();
    }
    const int group = param->group;
    const uint64_t in_batch = MetalBatchBytes(inputs[0], outputs[0]);
    const uint64_t out_batch = MetalBatchBytes(outputs[0], outputs[0]);
    MetalGroupedDispatch dispatch;
    dispatch.kernel = KernelName(inputs, outputs);
    RETURN_ON_NEQ(ComputeThreadSize(inputs, outputs, dispatch.grid), KRN_OK);
    dispatch.groups = group;
    // In channel-quad mode a group starts on a quad boundary, so an offset reaches it: a 256-byte
    // item in 2 groups gives steps of 128. Otherwise a group can start inside a quad, such as at
    // channel 6 of 12, so the whole item is bound and the kernel selects channels by the group
    // index.
    dispatch.input_step = is_channel_4x_ ? in_batch / group : 0;
    dispatch.output_step = is_channel_4x_ ? out_batch / group : 0;
    // Each group's weights are one contiguous block of the packed layout.
    dispatch.weight_step = buffer_weight_->length() / static_cast<uint64_t>(group);
    // Two bytes per bias value: 8 output channels in 2 groups step by 8 bytes. Without bias the
    // step is 0, so the borrowed weight buffer is bound at its start for every group.
    dispatch.bias_step = param->has_bias != 0 ? static_cast<uint64_t>(Channels(outputs) / group) * 2 : 0;
    dispatch.group_index = true;
    return EncodeGroupedDispatches(dispatch, inputs, outputs);
}

Status MetalConvLayerCommon::EncodeGroupedDispatches(const MetalGroupedDispatch& dispatch,
                                                     const std::vector<Blob*>& inputs,
                                                     const std::vector<Blob*>& outputs) {
    if (!buffer_weight_ || !buffer_bias_) {
        return WeightsMissing();
    }
    std::shared_ptr<KRNMMetalContextImpl> context_object;
    RETURN_ON_NEQ(GetContextObject(&context_object), KRN_OK);
    std::shared_ptr<MTLComputeCommandEncoder> encoder = context_object->encoder();
    if (encoder) {
        encoder->setLabel(GetKernelLabel());
    }
    MetalBandwidth bandwidth;
    // A failure here skips the loops below but not the end of the encoder, so there is no early
    // return from this point on.
    Status status = dispatch.kernel.empty() ? Status(KRNERR_LAYER_ERR, "empty kernel name")
                                            : context_object->load(dispatch.kernel, encoder, &bandwidth);
    const BlobHandle input = inputs[0]->GetHandle();
    const BlobHandle output = outputs[0]->GetHandle();
    const uint64_t in_batch = MetalBatchBytes(inputs[0], outputs[0]);
    const uint64_t out_batch = MetalBatchBytes(outputs[0], outputs[0]);
    const int batch = DimsFunctionUtils::GetDim(outputs[0]->GetBlobDesc().dims, 0);
    for (int b = 0; status == KRN_OK && b < batch; ++b) {
        for (int g = 0; status == KRN_OK && g < dispatch.groups; ++g) {
            // With items of 256 bytes and an input step of 128, item 1 and group 1 start 384 bytes
            // after the blob's own offset. The sum is unsigned 64-bit, as both factors taken from
            // the sizes are.
            encoder->setBuffer(mtl_standin::Bridge<MTLBuffer>(input.base),
                               input.bytes_offset + b * in_batch + g * dispatch.input_step, 0);
            encoder->setBuffer(mtl_standin::Bridge<MTLBuffer>(output.base),
                               output.bytes_offset + b * out_batch + g * dispatch.output_step, 1);
            encoder->setBuffer(param_buffer_, 0, 2);
            // Weights and bias move with the group only, because all batch items share them.
            encoder->setBuffer(buffer_weight_, g * dispatch.weight_step, 3);
            encoder->setBuffer(buffer_bias_, g * dispatch.bias_step, 4);
            if (dispatch.group_index) {
                const int32_t index = g;
                // The value is copied into the command stream by setBytes, so a local that dies
                // with this iteration is enough.
                encoder->setBytes(&index, sizeof(index), 5);
            }
            status = context_object->dispatchEncoder(encoder, dispatch.grid, bandwidth);
        }
    }
    if (encoder) {
        // Metal requires an encoder to be ended before its command buffer is committed, and also
        // before the encoder is released after a failure. With a batch of 0 nothing is dispatched,
        // yet the encoder is ended and commit is still called.
        encoder->endEncoding();
    }
    if (status == KRN_OK) {
        context_object->commit();
    }
    return status;
}

}  // namespace krni
