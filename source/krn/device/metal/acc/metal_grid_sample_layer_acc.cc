/*
 * Samples input 0 at the positions given by input 1 with a single Metal kernel.
 * AllocateBufferParam refuses unsupported settings and builds the shape record;
 * SetKernelEncoderParam then binds both inputs, the output and that record, so it must run after a
 * successful allocation.
 */
#include "krn/device/metal/acc/metal_grid_sample_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/grid_sample_layer_param.h"
#include "krn/layer/grid_sample_rule.h"
#include "platform/metal/mtl_compute_command_encoder.h"

namespace krni {

MetalGridSampleLayerAcc::~MetalGridSampleLayerAcc() = default;

Status MetalGridSampleLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                    const std::vector<Blob*>& outputs) {
    // This test must come before the dims of inputs[1] are read below; SetKernelEncoderParam
    // indexes inputs[1] without a test of its own.
    if (inputs.size() < 2) {
        LOGE("GridSample has invalid inputs\n");
        return Status(KRNERR_LAYER_ERR, "GridSample has invalid inputs");
    }
    // The kernel knows one sampling only; another would give plainly wrong
    // values. The layer's shape step refuses such a record or input first.
    auto* param = dynamic_cast<GridSampleLayerParam*>(layer_param_);
    const std::string refusal =
        param ? GridSampleRefusal(*param, inputs[0]->GetBlobDesc().dims, inputs[1]->GetBlobDesc().dims) : "";
    // Returning here, before the record is built, leaves param_buffer_ as it was.
    if (!refusal.empty()) {
        LOGE("Metal GridSample: %s\n", refusal.c_str());
        return Status(KRNERR_PARAM_ERR, "Metal GridSample: " + refusal);
    }
    // The record describes input 0 and the output only; the dims of the sampling grid are not part
    // of it.
    const MetalDefaultParams record =
        GetDefaultMetalParams(inputs[0]->GetBlobDesc().dims, outputs[0]->GetBlobDesc().dims);
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalGridSampleLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return "grid_sample";
}

Status MetalGridSampleLayerAcc::SetKernelEncoderParam(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                                      const std::vector<Blob*>& inputs,
                                                      const std::vector<Blob*>& outputs) {
    SetBlobBuffer(encoder, inputs[0], 0);
    SetBlobBuffer(encoder, inputs[1], 1);
    SetBlobBuffer(encoder, outputs[0], 2);
    encoder->setBuffer(param_buffer_, 0, 3);
    return Status();
}

REGISTER_METAL_ACC(MetalGridSampleLayerAcc, LAYER_GRIDSAMPLE);
REGISTER_METAL_LAYOUT(LAYER_GRIDSAMPLE, DATA_FORMAT_NC4HW4);

}  // namespace krni
