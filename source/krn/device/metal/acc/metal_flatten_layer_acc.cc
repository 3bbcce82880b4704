/*
 * Runs flatten on Metal as a plain reshape, borrowing the reshape acceleration's parameter record
 * and kernel and registering the result for NC4HW4 blobs.
 */
#include "krn/device/metal/acc/metal_flatten_layer_acc.h"

#include "krn/device/metal/acc/metal_reshape_layer_acc.h"
#include "krn/device/metal/metal_device.h"

namespace krni {

MetalFlattenLayerAcc::~MetalFlattenLayerAcc() = default;

Status MetalFlattenLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The target shape is read from the output blob's dims, so these must be set before; no
    // flatten axis is looked at.
    const MetalReshapeParams record =
        GetMetalReshapeParams(inputs[0]->GetBlobDesc().dims, outputs[0]->GetBlobDesc().dims);
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalFlattenLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return "reshape_common_nchw";
}

REGISTER_METAL_ACC(MetalFlattenLayerAcc, LAYER_FLATTEN);
REGISTER_METAL_LAYOUT(LAYER_FLATTEN, DATA_FORMAT_NC4HW4);

}  // namespace krni
