/*
 * Computes prior boxes on the host and lets the GPU merely copy them into the output. Reshape
 * generates and packs them when the shapes have changed, then hands over to the base class for the
 * record. SetKernelEncoderParam binds the stored buffer where an input would otherwise go, so the
 * input blobs contribute their shapes and not their contents.
 */
#include "krn/device/metal/acc/metal_prior_box_layer_acc.h"

#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/prior_box_layer_param.h"
#include "krn/utils/prior_box_utils.h"
#include "platform/metal/mtl_compute_command_encoder.h"

namespace krni {

MetalPriorBoxLayerAcc::~MetalPriorBoxLayerAcc() = default;

Status MetalPriorBoxLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<PriorBoxLayerParam*>(layer_param_);
    if (!param) {
        return Status(KRNERR_MODEL_ERR, "Error: layer param is nil");
    }
    const DimsVector& dims = outputs[0]->GetBlobDesc().dims;
    // The priors follow the feature map's plane and the image's, not only
    // the output's count: transposed planes give one output shape.
    std::vector<DimsVector> shapes;
    for (Blob* blob : inputs) {
        shapes.push_back(blob->GetBlobDesc().dims);
    }
    shapes.push_back(dims);
    if (!buffer_priorbox_ || priorbox_shapes_ != shapes) {
        std::vector<float> values = GeneratePriorBox(inputs, outputs, param);
        RawBuffer priors(static_cast<int>(values.size() * sizeof(float)));
        // An empty vector may return a null data pointer, which memcpy must not be given.
        if (!values.empty()) {
            std::memcpy(priors.data<char>(), values.data(), values.size() * sizeof(float));
        }
        Status status;
        std::shared_ptr<MTLBuffer> packed = AllocatePackedNC4HW4MetalBufferFormRawBuffer(priors, dims, status);
        if (!packed) {
            return status;
        }
        // Buffer and shapes are replaced together, and only after packing succeeded. After a
        // failure the old pair still matches itself, and the next reshape with the new shapes
        // generates again.
        buffer_priorbox_ = packed;
        priorbox_shapes_ = shapes;
    }
    // Runs even when the priors are reused, since the base class's own reshape work is still
    // needed.
    return MetalLayerAcc::Reshape(inputs, outputs);
}

std::string MetalPriorBoxLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return "copy_buffer_2_buffer";
}

Status MetalPriorBoxLayerAcc::SetKernelEncoderParam(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                                    const std::vector<Blob*>& inputs,
                                                    const std::vector<Blob*>& outputs) {
    // Indices 0, 1 and 2 are the copy kernel's source, destination and record, so the priors must
    // take index 0.
    encoder->setBuffer(buffer_priorbox_, 0, 0);
    SetBlobBuffer(encoder, outputs[0], 1);
    encoder->setBuffer(param_buffer_, 0, 2);
    return Status();
}

REGISTER_METAL_ACC(MetalPriorBoxLayerAcc, LAYER_PRIOR_BOX);
REGISTER_METAL_LAYOUT(LAYER_PRIOR_BOX, DATA_FORMAT_NC4HW4);

}  // namespace krni
