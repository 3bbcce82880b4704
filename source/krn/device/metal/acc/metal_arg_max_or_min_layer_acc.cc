/*
 * Finds the index of the largest or smallest value along one axis on the GPU. The blob types are
 * fixed first as half in and int32 out, then the parameter record is built from the input dims,
 * the axis and the mode, and the axis also picks the kernel and the grid. Forward only checks its
 * preconditions and hands the encoding to the base class.
 */
#include "krn/device/metal/acc/metal_arg_max_or_min_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/arg_max_or_min_layer_param.h"

namespace krni {

MetalArgMaxOrMinLayerAcc::~MetalArgMaxOrMinLayerAcc() = default;

Status MetalArgMaxOrMinLayerAcc::UpdateBlobDataType(const std::vector<Blob*>& inputs,
                                                    const std::vector<Blob*>& outputs) {
    inputs[0]->GetBlobDesc().data_type = DATA_TYPE_HALF;
    // Forward refuses another output type, so this assignment and that check must change together.
    outputs[0]->GetBlobDesc().data_type = DATA_TYPE_INT32;
    return Status();
}

Status MetalArgMaxOrMinLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                     const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ArgMaxOrMinLayerParam*>(layer_param_);
    if (!param) {
        return MetalLayerParamNil();
    }
    // The layer normalises the axis; another would index past the dims.
    const DimsVector& dims = inputs[0]->GetBlobDesc().dims;
    if (param->axis < 0 || param->axis >= static_cast<int>(dims.size())) {
        LOGE("Error: arg max or min axis %d is invalid for rank %d\n", param->axis, static_cast<int>(dims.size()));
        return Status(KRNERR_PARAM_ERR, "Error: arg max or min axis is invalid");
    }
    // Refused when the layer is made, not at every Forward.
    if (param->axis <= 1 && param->keep_dims == 0) {
        LOGE("MetalArgMaxOrMinLayerAcc: axis<1 and keep_dims=0 not supported!\n");
        return Status(KRNERR_LAYER_ERR, "MetalArgMaxOrMinLayerAcc: axis<1 and keep_dims=0 not supported!");
    }
    // The mode travels in the record, which is why max and min share the same kernels.
    return NewMetalParamBuffer(GetMetalSingleAxisParams(dims, param->axis, param->mode), &param_buffer_);
}

std::string MetalArgMaxOrMinLayerAcc::KernelName(const std::vector<Blob*>& inputs,
                                                 const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ArgMaxOrMinLayerParam*>(layer_param_);
    // Channels need their own kernel because neighbours along that axis sit in the lanes of one
    // quad, so the search has to compare lanes with each other as well as quads.
    return param && param->axis == 1 ? "argmax_or_min_channel" : "argmax_or_min_common";
}

Status MetalArgMaxOrMinLayerAcc::ComputeThreadSize(const std::vector<Blob*>& inputs,
                                                   const std::vector<Blob*>& outputs, MTLSize& size) {
    auto* param = dynamic_cast<ArgMaxOrMinLayerParam*>(layer_param_);
    GetSingleAxisSplitSize(inputs[0]->GetBlobDesc().dims, param ? param->axis : 0, size, true);
    // The split's depth moves into the height and the axis itself gets no threads, as each thread
    // walks along it. For [2, 8, 5, 6] and axis 2 the quad dims are [2, 2, 5, 6], so the grid is
    // (6, 4, 1).
    size = MTLSizeMake(size.width, size.depth, 1);
    return Status();
}

Status MetalArgMaxOrMinLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ArgMaxOrMinLayerParam*>(layer_param_);
    if (!param) {
        return MetalLayerParamNil();
    }
    // Tested on each run because the type lives in the blob's descriptor, outside this object.
    if (outputs[0]->GetBlobDesc().data_type != DATA_TYPE_INT32) {
        LOGE("MetalArgMaxOrMinLayerAcc: output DataType must be int32\n");
        return Status(KRNERR_LAYER_ERR, "MetalArgMaxOrMinLayerAcc: output DataType must be int32");
    }
    return MetalLayerAcc::Forward(inputs, outputs);
}

REGISTER_METAL_ACC(MetalArgMaxOrMinLayerAcc, LAYER_ARG_MAX_OR_MIN);
REGISTER_METAL_LAYOUT(LAYER_ARG_MAX_OR_MIN, DATA_FORMAT_NC4HW4);

}  // namespace krni
