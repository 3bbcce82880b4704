/*
 * Prepares the GPU inversion of 2 x 2 matrices, one per channel of a four-dim blob.
 * AllocateBufferParam checks both shapes and uploads the record the "inverse" kernel reads;
 * encoding is left to the base class.
 */
#include "krn/device/metal/acc/metal_inverse_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/metal_device.h"

namespace krni {

namespace {

// Four dims, the last two a 2 x 2 matrix.
bool InverseDimsFit(const DimsVector& dims) {
    // The rank is tested first, so dims[2] and dims[3] are read only when they exist: [8, 3, 2, 2]
    // fits, [3, 2, 2] does not.
    return dims.size() == 4 && dims[2] == 2 && dims[3] == 2;
}

}  // namespace

MetalInverseLayerAcc::~MetalInverseLayerAcc() = default;

Status MetalInverseLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                 const std::vector<Blob*>& outputs) {
    const DimsVector& in = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out = outputs[0]->GetBlobDesc().dims;
    if (!InverseDimsFit(in) || !InverseDimsFit(out)) {
        LOGE("MetalInverseLayerAcc: unsupported dims: ranks %d and %d\n", static_cast<int>(in.size()),
             static_cast<int>(out.size()));
        return Status(KRNERR_LAYER_ERR, "MetalInverseLayerAcc: unsupported dims");
    }
    // Built after both checks, so out[1] below is certain to exist.
    MetalDefaultParams record = GetDefaultMetalParams(in, out);
    // The kernel's channel count: lanes past it are written 0.
    record.share_channel = out[1];
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalInverseLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return "inverse";
}

REGISTER_METAL_ACC(MetalInverseLayerAcc, LAYER_INVERSE);
REGISTER_METAL_LAYOUT(LAYER_INVERSE, DATA_FORMAT_NC4HW4);

}  // namespace krni
