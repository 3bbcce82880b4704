#include "krn/device/metal/acc/metal_grid_sample_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/grid_sample_layer_param.h"
#include "platform/metal/mtl_compute_command_encoder.h"

namespace krni {

MetalGridSampleLayerAcc::~MetalGridSampleLayerAcc() = default;

Status MetalGridSampleLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                    const std::vector<Blob*>& outputs) {
    if (inputs.size() < 2) {
        LOGE("GridSample has invalid inputs\n");
        return Status(KRNERR_LAYER_ERR, "GridSample has invalid inputs");
    }
    // The kernel knows one sampling only; another would give plainly wrong values.
    auto* param = dynamic_cast<GridSampleLayerParam*>(layer_param_);
    if (param && (param->mode != 2 || param->pad_type != 0 || param->align_corners != 0)) {
        LOGE("MetalGridSampleLayerAcc: mode %d, pad type %d, align_corners %d not supported\n", param->mode,
             param->pad_type, param->align_corners);
        return Status(KRNERR_PARAM_ERR, "MetalGridSampleLayerAcc dont support some mode or pade type or align_corners");
    }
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
