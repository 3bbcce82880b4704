/*
 * Moves elements between channels and space by a stride, in the direction the layer parameter
 * selects. AllocateBufferParam checks the parameter and packs both blobs' shapes with stride and
 * mode into one record, KernelName picks the direction, and ComputeThreadSize spreads the work
 * over the output.
 */
#include "krn/device/metal/acc/metal_reorg_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/reorg_layer_param.h"
#include "krn/utils/dims_function_utils.h"

namespace krni {

MetalReorgLayerAcc::~MetalReorgLayerAcc() = default;

Status MetalReorgLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ReorgLayerParam*>(layer_param_);
    if (!param) {
        return MetalLayerParamNil();
    }
    // The mode is passed to the kernel unchanged in the record, so it is limited to the two
    // accepted values here.
    if (param->mode != 0 && param->mode != 1) {
        LOGE("Error: reorg mode %d is not supported\n", param->mode);
        return Status(KRNERR_PARAM_ERR, "Error: reorg mode is not supported");
    }
    const DimsVector& input_dims = inputs[0]->GetBlobDesc().dims;
    const DimsVector& output_dims = outputs[0]->GetBlobDesc().dims;
    MetalReorgParams record;
    record.input_width = DimsFunctionUtils::GetDim(input_dims, 3);
    record.input_height = DimsFunctionUtils::GetDim(input_dims, 2);
    record.input_channel = DimsFunctionUtils::GetDim(input_dims, 1);
    record.input_slice = MetalSlices(record.input_channel);
    // Output sizes are read from the blob, not derived from the stride. With stride 2 going
    // forward, 8 channels of 3x3 become 2 channels of 6x6, giving 2 input slices and 1 output
    // slice.
    record.output_width = DimsFunctionUtils::GetDim(output_dims, 3);
    record.output_height = DimsFunctionUtils::GetDim(output_dims, 2);
    record.output_channel = DimsFunctionUtils::GetDim(output_dims, 1);
    record.output_slice = MetalSlices(record.output_channel);
    record.batch = DimsFunctionUtils::GetDim(input_dims, 0);
    record.stride = param->stride;
    record.mode = param->mode;
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalReorgLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ReorgLayerParam*>(layer_param_);
    // The conditional applies to the whole "param && forward" test, so a missing parameter selects
    // the backward name without being dereferenced.
    return param && param->forward ? "reorg_forward_common" : "reorg_backward_common";
}

Status MetalReorgLayerAcc::ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                             MTLSize& size) {
    size = GetDefaultThreadSize(outputs[0]->GetBlobDesc().dims, false);
    return Status();
}

REGISTER_METAL_ACC(MetalReorgLayerAcc, LAYER_REORG);
REGISTER_METAL_LAYOUT(LAYER_REORG, DATA_FORMAT_NC4HW4);

}  // namespace krni
