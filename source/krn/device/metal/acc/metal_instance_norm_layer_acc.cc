#include "krn/device/metal/acc/metal_instance_norm_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/device/metal/metal_context.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/instance_norm_layer_param.h"
#include "krn/utils/dims_function_utils.h"
#include "platform/metal/mtl_compute_command_encoder.h"

namespace krni {

namespace {

// A scale or bias as `channels` values of its own type, none (a bias) as
// float zeros. As on the other devices the model holds one value per channel:
// float or half buffers of another count are refused (a single value is not
// spread over the channels); other types go to the uploader, which refuses
// them.
Status InstanceNormChannelValues(const RawBuffer& buffer, int channels, bool zeros_when_empty, RawBuffer* values) {
    const DataType type = buffer.GetDataType();
    if (zeros_when_empty && buffer.GetBytesSize() <= 0) {
        *values = RawBuffer(channels * static_cast<int>(sizeof(float)));
        return Status();
    }
    *values = buffer;
    if ((type == DATA_TYPE_FLOAT || type == DATA_TYPE_HALF) && buffer.GetBytesSize() > 0 &&
        buffer.GetDataCount() != channels) {
        LOGE("Error: MetalInstanceNormLayerAcc has %d weights for %d channels\n", buffer.GetDataCount(), channels);
        return Status(KRNERR_PARAM_ERR, "Error: MetalInstanceNormLayerAcc needs a weight per channel");
    }
    return Status();
}

}  // namespace

MetalInstanceNormLayerAcc::~MetalInstanceNormLayerAcc() = default;

Status MetalInstanceNormLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                      const std::vector<Blob*>& outputs) {
    auto* resource = dynamic_cast<InstanceNormLayerResource*>(layer_resource_);
    if (!resource) {
        return Status(KRNERR_MODEL_ERR, "Error: layer resource is nil");
    }
    const DimsVector& input_dims = inputs[0]->GetBlobDesc().dims;
    const DimsVector& output_dims = outputs[0]->GetBlobDesc().dims;
    const MetalShape input = GetMetalShape(input_dims);
    const MetalShape output = GetMetalShape(output_dims);
    MetalDefaultParams record;
    record.input_width = input.width;
    record.input_height = input.height;
    record.input_size = input.size;
    record.input_slice = input.slice;
    record.output_width = output.width;
    record.output_height = output.height;
    record.output_size = output.size;
    record.output_slice = output.slice * output.batch;
    record.share_channel = 0;
    record.batch = output.batch;
    RETURN_ON_NEQ(NewMetalParamBuffer(record, &param_buffer_), KRN_OK);

    // Checked at every shape: the buffers are made once, for the first
    // channel count.
    const int channels = output.channel;
    RawBuffer scales, biases;
    RETURN_ON_NEQ(InstanceNormChannelValues(resource->scale_handle, channels, false, &scales), KRN_OK);
    RETURN_ON_NEQ(InstanceNormChannelValues(resource->bias_handle, channels, true, &biases), KRN_OK);
    Status status;
    if (!buffer_scale_) {
        buffer_scale_ = AllocateMetalBufferFormRawBuffer1D(scales, channels, status);
        RETURN_ON_NEQ(status, KRN_OK);
    }
    if (!buffer_bias_) {
        buffer_bias_ = AllocateMetalBufferFormRawBuffer1D(biases, channels, status);
        RETURN_ON_NEQ(status, KRN_OK);
    }
    return Status();
}

Status MetalInstanceNormLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    std::shared_ptr<KRNMMetalContextImpl> context_object =
        metal_context_ ? metal_context_->getMetalContextImpl() : nullptr;
    if (!context_object) {
        LOGE("context_impl is nil\n");
        return Status(KRNERR_CONTEXT_ERR, "MetalInstanceNormLayerAcc context_impl is nil");
    }
    std::shared_ptr<MTLComputeCommandEncoder> encoder = context_object->encoder();
    if (!encoder) {
        LOGE("encoder is nil\n");
        return Status(KRNERR_CONTEXT_ERR, "instance_norm_var_bias encoder is nil");
    }
    encoder->setLabel(GetKernelLabel());
    MetalBandwidth bandwidth;
    Status status = context_object->load(KernelName(inputs, outputs), encoder, &bandwidth);
    if (status == KRN_OK) {
        encoder->setBuffer(param_buffer_, 0, 2);
        encoder->setBuffer(buffer_scale_, 0, 3);
        encoder->setBuffer(buffer_bias_, 0, 4);
        // The model's epsilon, as the other devices take it (the default without a record).
        auto* param = dynamic_cast<InstanceNormLayerParam*>(layer_param_);
        const float epsilon = param ? param->eps : InstanceNormLayerParam().eps;
        encoder->setBytes(&epsilon, sizeof(epsilon), 5);
        SetChannelCount(encoder, outputs[0], 6);
        SetBlobBuffer(encoder, outputs[0], 1);
        SetBlobBuffer(encoder, inputs[0], 0);
        const MetalShape output = GetMetalShape(outputs[0]->GetBlobDesc().dims);
        // One group per (batch item, slice); a negative dim makes no group, which the GPU refuses.
        const int64_t pairs = static_cast<int64_t>(output.slice) * output.batch;
        encoder->dispatchThreadgroups(MTLSizeMake(1, 1, pairs > 0 ? static_cast<NSUInteger>(pairs) : 0),
                                      MTLSizeMake(32, 1, 1));
    }
    encoder->endEncoding();
    context_object->commit();
    return status;
}

std::string MetalInstanceNormLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return "instance_norm";
}

REGISTER_METAL_ACC(MetalInstanceNormLayerAcc, LAYER_INST_BATCH_NORM);
REGISTER_METAL_LAYOUT(LAYER_INST_BATCH_NORM, DATA_FORMAT_NC4HW4);

}  // namespace krni
