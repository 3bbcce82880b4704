/*
 * Multiplies a blob by per-channel scales and adds per-channel biases in one GPU dispatch.
 * AllocateBufferParam checks the weight counts, rebuilds the shape record and uploads the two
 * weight buffers the first time. Forward then binds these members, so it relies on an earlier
 * successful AllocateBufferParam. The scale layer is registered here too and runs the same code.
 */
#include "krn/device/metal/acc/metal_batch_norm_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/acc/metal_unary_layer_acc.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/device/metal/metal_context.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/utils/data_type_utils.h"
#include "platform/metal/mtl_compute_command_encoder.h"

namespace krni {

namespace {

// Values of a float or half buffer; other types are left to the uploader,
// which names them.
int BatchNormWeightCount(const RawBuffer& buffer) {
    const DataType type = buffer.GetDataType();
    // A result of -1 means the count was not judged. The size test in AllocateBufferParam lets it
    // through, since it looks at scales from 0 up and biases above 0.
    return type == DATA_TYPE_FLOAT || type == DATA_TYPE_HALF ? buffer.GetDataCount() : -1;
}

Status BatchNormWrongWeights(int scales, int biases, int channels) {
    LOGE("Error: Invalid model, buffer has wrong byte size: %d scales, %d biases for %d channels\n", scales, biases,
         channels);
    return Status(KRNERR_MODEL_ERR, "Error: Invalid model, buffer has wrong byte size");
}

}  // namespace

MetalBatchNormLayerAcc::~MetalBatchNormLayerAcc() = default;

Status MetalBatchNormLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                   const std::vector<Blob*>& outputs) {
    auto* resource = dynamic_cast<BatchNormLayerResource*>(layer_resource_);
    if (!resource) {
        LOGE("Error: layer resource is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: layer resource is nil");
    }
    const DimsVector& input_dims = inputs[0]->GetBlobDesc().dims;
    const DimsVector& output_dims = outputs[0]->GetBlobDesc().dims;
    const int channels = DimsFunctionUtils::GetDim(output_dims, 1);
    // The kernel reads a weight per channel (entry 0 of each when shared):
    // fewer would leave channels scaled by the zero padding.
    const int scales = BatchNormWeightCount(resource->scale_handle);
    const int biases = BatchNormWeightCount(resource->bias_handle);
    // Exactly one scale switches the kernel to entry 0 of both buffers, so one bias is then enough
    // as well.
    const bool shared = scales == 1;
    const int needed = shared ? 1 : channels;
    // With 8 channels, 8 scales and 1 bias are refused, while 1 scale and 1 bias pass. A count of
    // 0 is an error for the scales but means "no bias" for the biases, which are filled with zeros
    // further down.
    if ((scales >= 0 && scales < needed) || (biases > 0 && biases < needed)) {
        return BatchNormWrongWeights(scales, biases, channels);
    }
    MetalDefaultParams record = GetDefaultMetalParams(input_dims, output_dims);
    FillMetalUnaryShape(input_dims, output_dims, &record);
    // Set after the two shape helpers have filled the record, so that neither can overwrite the
    // flag.
    record.share_channel = shared ? 1 : 0;
    RETURN_ON_NEQ(NewMetalParamBuffer(record, &param_buffer_), KRN_OK);

    Status status;
    // The weights do not depend on the spatial dims, so a reshape keeps the buffers. Their length
    // stays that of the channel count seen on the first call.
    if (!scale_buffer_) {
        scale_buffer_ = AllocateMetalBufferFormRawBuffer1D(resource->scale_handle, channels, status);
        RETURN_ON_NEQ(status, KRN_OK);
    }
    if (!bias_buffer_) {
        // A local handle: putting the zero buffer into it leaves the resource's own bias_handle as
        // it was loaded.
        RawBuffer bias = resource->bias_handle;
        if (!bias.data<char>() || bias.GetBytesSize() <= 0) {
            // As many zeros as channels, in the scales' type.
            const DataType type = resource->scale_handle.GetDataType();
            // The size is in bytes: 6 channels of half scales make 12. Taking the type of the
            // scales gives the uploader a type it has already accepted for them.
            bias = RawBuffer(channels * DataTypeUtils::GetBytesSize(type));
            bias.SetDataType(type);
        }
        bias_buffer_ = AllocateMetalBufferFormRawBuffer1D(bias, channels, status);
    }
    // When both buffers already exist, this is still the default success value.
    return status;
}

// Does its own encoding instead of using the base Forward, because the kernel also needs the two
// weight buffers and the channel count bound.
Status MetalBatchNormLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    std::shared_ptr<KRNMMetalContextImpl> context_object =
        metal_context_ ? metal_context_->getMetalContextImpl() : nullptr;
    if (!context_object) {
        LOGE("context_impl is nil\n");
        return Status(KRNERR_CONTEXT_ERR, "MetalBatchNormLayerAcc context_impl is nil");
    }
    std::shared_ptr<MTLComputeCommandEncoder> encoder = context_object->encoder();
    if (!encoder) {
        LOGE("encoder is nil\n");
        return Status(KRNERR_CONTEXT_ERR, "MetalBatchNormLayerAcc encoder is nil");
    }
    encoder->setLabel(GetKernelLabel());
    const MetalShape shape = GetMetalShape(outputs[0]->GetBlobDesc().dims);
    MetalBandwidth bandwidth;
    // Fills in the bandwidth that dispatchEncoder needs, so the load has to come before the
    // dispatch.
    Status status = context_object->load(KernelName(inputs, outputs), encoder, &bandwidth);
    if (status == KRN_OK) {
        SetBlobBuffer(encoder, inputs[0], 0);
        SetBlobBuffer(encoder, outputs[0], 1);
        encoder->setBuffer(param_buffer_, 0, 2);
        encoder->setBuffer(scale_buffer_, 0, 3);
        encoder->setBuffer(bias_buffer_, 0, 4);
        SetChannelCount(encoder, outputs[0], 5);
        // An output of [2, 10, 4, 5] gives the grid (20, 3, 2): 4 * 5 positions, 3 quads for 10
        // channels, 2 items.
        status = context_object->dispatchEncoder(encoder, MTLSizeMake(shape.size, shape.slice, shape.batch),
                                                 bandwidth);
    }
    // Reached after a failed load too. Metal requires an encoder to be ended before its command
    // buffer is committed or takes another encoder.
    encoder->endEncoding();
    context_object->commit();
    return status;
}

std::string MetalBatchNormLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return "batch_norm";
}

REGISTER_METAL_ACC(MetalBatchNormLayerAcc, LAYER_BATCH_NORM);
REGISTER_METAL_LAYOUT(LAYER_BATCH_NORM, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalBatchNormLayerAcc, LAYER_BATCH_NORM_EX);
// MetalScaleLayerAcc adds nothing to its base, so a scale layer must also bring a
// BatchNormLayerResource.
REGISTER_METAL_ACC(MetalScaleLayerAcc, LAYER_SCALE);
REGISTER_METAL_LAYOUT(LAYER_SCALE, DATA_FORMAT_NC4HW4);

}  // namespace krni
