/*
 * Interleaves the channels of a packed blob across groups. One shared check guards both the
 * building of the record and each forward run, so the later steps can count on a positive group
 * that divides the channels exactly. The grid follows the output shape.
 */
#include "krn/device/metal/acc/metal_shuffle_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/shuffle_layer_param.h"
#include "krn/utils/dims_function_utils.h"

namespace krni {

Status IsMetalShuffleLayerAccSupported(LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                                       const std::vector<Blob*>& outputs) {
    auto* shuffle = dynamic_cast<ShuffleLayerParam*>(param);
    // The group must be known to be positive before the remainder below, where zero would divide
    // by zero.
    if (!shuffle || shuffle->group <= 0) {
        LOGE("ShuffleLayerParam is nil\n");
        return Status(KRNERR_LAYER_ERR, "ShuffleLayerParam is nil");
    }
    const int channels = DimsFunctionUtils::GetDim(inputs[0]->GetBlobDesc().dims, 1);
    // With 6 channels, group 3 passes and group 4 is refused with a remainder of 2.
    if (channels % shuffle->group != 0) {
        LOGE("ShuffleLayerParam group is invalid: %d channels, group %d\n", channels, shuffle->group);
        return Status(KRNERR_LAYER_ERR, "ShuffleLayerParam group is invalid");
    }
    return Status();
}

MetalShuffleLayerAcc::~MetalShuffleLayerAcc() = default;

Status MetalShuffleLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                 const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(IsMetalShuffleLayerAccSupported(layer_param_, layer_resource_, inputs, outputs), KRN_OK);
    // The static cast is valid because the check above has already confirmed the parameter's class
    // with a dynamic cast.
    const int group = static_cast<ShuffleLayerParam*>(layer_param_)->group;
    const MetalShape in = GetMetalShape(inputs[0]->GetBlobDesc().dims);
    const MetalShape out = GetMetalShape(outputs[0]->GetBlobDesc().dims);
    // Zeroing first gives the fields not assigned below a defined value.
    MetalShuffleParams record = {};
    record.input_channel = in.channel;
    record.input_size = in.size;
    record.input_slice = in.slice;
    record.output_size = out.size;
    record.output_slice = out.slice;
    record.group = group;
    // The division is exact after the check. With 6 channels in 3 groups this is 2, and output
    // channels 0 to 5 come from input channels 0, 2, 4, 1, 3, 5.
    record.channel_per_group = in.channel / group;
    record.batch = out.batch;
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalShuffleLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return "channel_shuffle";
}

Status MetalShuffleLayerAcc::ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                               MTLSize& size) {
    const MetalShape shape = GetMetalShape(outputs[0]->GetBlobDesc().dims);
    size = MTLSizeMake(shape.size, shape.slice, shape.batch);
    return Status();
}

Status MetalShuffleLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The check is repeated against the current input dims, so a refused shape returns before the
    // base forward is entered. The record is not rebuilt here.
    RETURN_ON_NEQ(IsMetalShuffleLayerAccSupported(layer_param_, layer_resource_, inputs, outputs), KRN_OK);
    return MetalLayerAcc::Forward(inputs, outputs);
}

REGISTER_METAL_ACC(MetalShuffleLayerAcc, LAYER_SHUFFLE_CHANNEL);
REGISTER_METAL_LAYOUT(LAYER_SHUFFLE_CHANNEL, DATA_FORMAT_NC4HW4);

}  // namespace krni
