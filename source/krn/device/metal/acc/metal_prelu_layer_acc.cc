/*
 * Scales negative values by slopes held in a Metal buffer of their own. AllocateBufferParam
 * validates the slopes against the output's channels, rebuilds the shape record and uploads the
 * slopes when there is no buffer yet. Forward replaces the base sequence so that it can bind that
 * buffer beside the blobs and the record. It therefore relies on a successful AllocateBufferParam
 * having filled both buffers.
 */
#include "krn/device/metal/acc/metal_prelu_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/acc/metal_unary_layer_acc.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "platform/metal/mtl_compute_command_encoder.h"

namespace krni {

MetalPReluLayerAcc::~MetalPReluLayerAcc() = default;

Status MetalPReluLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<PReluLayerParam*>(layer_param_);
    if (!param) {
        LOGE("Error: PReluLayerParam is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: PReluLayerParam is nil");
    }
    auto* resource = dynamic_cast<PReluLayerResource*>(layer_resource_);
    if (!resource) {
        LOGE("Error: PReluLayerResource is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: PReluLayerResource is nil");
    }
    const DimsVector& input_dims = inputs[0]->GetBlobDesc().dims;
    const DimsVector& output_dims = outputs[0]->GetBlobDesc().dims;
    const int channels = DimsFunctionUtils::GetDim(output_dims, 1);
    // Slopes of another type are left to the uploader, which names it.
    const RawBuffer& slopes = resource->slope_handle;
    const DataType type = slopes.GetDataType();
    // A count of -1 marks slopes of a type that is not counted here, which also skips the channel
    // check below.
    const int count = type == DATA_TYPE_FLOAT || type == DATA_TYPE_HALF ? slopes.GetDataCount() : -1;
    const bool shared = param->SharesOneSlope(count);
    // The kernel reads a slope per channel: fewer would leave channels on
    // the zero padding.
    if (!shared && count >= 0 && count < channels) {
        // For example, 8 unshared slopes for 16 channels are refused, while a single shared slope
        // passes. More slopes than channels pass as well.
        LOGE("Error: PReLU slope count %d does not match %d channels\n", count, channels);
        return Status(KRNERR_PARAM_ERR, "Error: PReLU slope count does not match channels");
    }
    MetalDefaultParams record = GetDefaultMetalParams(input_dims, output_dims);
    FillMetalUnaryShape(input_dims, output_dims, &record);
    // Set after the two shape helpers have filled the record, so that neither can overwrite it.
    record.share_channel = shared ? 1 : 0;
    RETURN_ON_NEQ(NewMetalParamBuffer(record, &param_buffer_), KRN_OK);
    Status status;
    // A failed upload leaves the buffer null, which is what makes the next reshape try again. When
    // the buffer already exists, status keeps its initial success value.
    if (!slope_buffer_) {
        slope_buffer_ = AllocateMetalBufferFormRawBuffer1D(slopes, channels, status);
    }
    return status;
}

Status MetalPReluLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    std::shared_ptr<KRNMMetalContextImpl> context_object;
    RETURN_ON_NEQ(GetContextObject(&context_object), KRN_OK);
    std::shared_ptr<MTLComputeCommandEncoder> encoder = context_object->encoder();
    if (encoder) {
        encoder->setLabel(GetKernelLabel());
    }
    const MetalShape shape = GetMetalShape(outputs[0]->GetBlobDesc().dims);
    MetalBandwidth bandwidth;
    // Loading comes before binding because it yields the bandwidth that the dispatch needs; if it
    // fails, nothing is bound or dispatched.
    Status status = context_object->load(KernelName(inputs, outputs), encoder, &bandwidth);
    if (status == KRN_OK) {
        SetBlobBuffer(encoder, inputs[0], 0);
        encoder->setBuffer(slope_buffer_, 0, 3);
        encoder->setBuffer(param_buffer_, 0, 2);
        SetBlobBuffer(encoder, outputs[0], 1);
        SetChannelCount(encoder, outputs[0], 4);
        status = context_object->dispatchEncoder(
            encoder, MTLSizeMake(shape.size, shape.slice * shape.batch, shape.batch), bandwidth);
    }
    // Metal requires an encoder to be ended before its command buffer is committed, so failed
    // paths come through here too. The status of the load or dispatch is still what the caller
    // gets.
    if (encoder) {
        encoder->endEncoding();
    }
    context_object->commit();
    return status;
}

std::string MetalPReluLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return "prelu";
}

REGISTER_METAL_ACC(MetalPReluLayerAcc, LAYER_PRELU);
REGISTER_METAL_LAYOUT(LAYER_PRELU, DATA_FORMAT_NC4HW4);

}  // namespace krni
