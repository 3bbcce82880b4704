/*
 * Splits one input blob into several outputs along an axis, with one Metal dispatch per output.
 * AllocateBufferParam writes a single record describing the input, which the dispatches share;
 * what differs between outputs, the start along the axis and the extent, is passed as inline
 * words. Forward walks the outputs in order and adds up their sizes to find each start, so the
 * order of the outputs matters.
 */
#include "krn/device/metal/acc/metal_splitv_layer_acc.h"

#include <cstdint>

#include "krn/core/macro.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/splitv_layer_param.h"
#include "krn/utils/dims_function_utils.h"
#include "platform/metal/mtl_compute_command_encoder.h"

namespace krni {

MetalSplitVLayerAcc::~MetalSplitVLayerAcc() = default;

Status MetalSplitVLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<SplitVLayerParam*>(layer_param_);
    if (!param) {
        return MetalLayerParamNil(KRNERR_MODEL_ERR);
    }
    const DimsVector& dims = inputs[0]->GetBlobDesc().dims;
    // The layer stores the axis normalised; a record from elsewhere may not.
    if (param->axis < 0 || param->axis >= static_cast<int>(dims.size())) {
        LOGE("MetalSplitVLayerAcc has invalid axis %d\n", param->axis);
        return Status(KRNERR_PARAM_ERR, "MetalSplitVLayerAcc has invalid axis");
    }
    MTLSize split;
    // The width, height and depth come back as the inner, axis and outer sizes. Input dims {1, 8,
    // 6, 5} split on axis 2 give 5, 6 and 2, the two channel quads counting as outer; on axis 1
    // they give 30, 2 and 1.
    GetSingleAxisSplitSize(dims, param->axis, split, false);
    MetalSplitVParams record = {};
    record.inner_size = static_cast<int32_t>(split.width);
    record.axis_size = static_cast<int32_t>(split.height);
    record.outer_size = static_cast<int32_t>(split.depth);
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalSplitVLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<SplitVLayerParam*>(layer_param_);
    // The condition groups as (param && axis == 1), so a missing parameter yields "splitv_common"
    // rather than a null dereference. Forward has already returned in that case.
    return param && param->axis == 1 ? "splitv_axis_1_common" : "splitv_common";
}

Status MetalSplitVLayerAcc::UpdateBlobDataType(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    inputs[0]->GetBlobDesc().data_type = DATA_TYPE_HALF;
    for (Blob* output : outputs) {
        output->GetBlobDesc().data_type = DATA_TYPE_HALF;
    }
    return Status();
}

Status MetalSplitVLayerAcc::ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                              MTLSize& size) {
    return Status();
}

Status MetalSplitVLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    const DataType input_type = inputs[0]->GetBlobDesc().data_type;
    if (input_type != DATA_TYPE_FLOAT && input_type != DATA_TYPE_HALF) {
        LOGE("MetalSplitVLayerAcc: DataType must be float or half\n");
        return Status(KRNERR_LAYER_ERR, "MetalSplitVLayerAcc: DataType must be float or half");
    }
    auto* param = dynamic_cast<SplitVLayerParam*>(layer_param_);
    if (!param) {
        return MetalLayerParamNil(KRNERR_MODEL_ERR);
    }
    std::shared_ptr<KRNMMetalContextImpl> context_object;
    RETURN_ON_NEQ(GetContextObject(&context_object), KRN_OK);
    const std::string kernel = KernelName(inputs, outputs);
    const int axis = param->axis;
    // Running start of the current output along the axis, in elements. For axis 1 it counts
    // channels, not quads, because an output may begin inside a quad.
    int32_t offset = 0;
    for (Blob* output : outputs) {
        const DimsVector& dims = output->GetBlobDesc().dims;
        const int32_t along = DimsFunctionUtils::GetDim(dims, axis);
        // Outputs of 3 and 5 channels get offsets 0 and 3 and extents 1 and 2: the second starts
        // at lane 3 of the input's first quad and fills two quads of its own.
        const int32_t extent = axis == 1 ? MetalSlices(along) : along;
        // A fresh Metal encoder holds no bindings from the one before, so the load and the five
        // bindings are repeated for each output.
        std::shared_ptr<MTLComputeCommandEncoder> encoder = context_object->encoder();
        if (encoder) {
            encoder->setLabel(GetKernelLabel());
        }
        MetalBandwidth bandwidth;
        Status status = context_object->load(kernel, encoder, &bandwidth);
        if (status == KRN_OK) {
            MTLSize threads;
            GetSingleAxisSplitSize(dims, axis, threads, false);
            SetBlobBuffer(encoder, inputs[0], 0);
            SetBlobBuffer(encoder, output, 1);
            encoder->setBuffer(param_buffer_, 0, 2);
            // setBytes copies the value at the call, so advancing offset later in the loop does
            // not disturb a dispatch already encoded.
            encoder->setBytes(&offset, sizeof(offset), 3);
            encoder->setBytes(&extent, sizeof(extent), 4);
            status = context_object->dispatchEncoder(encoder, threads, bandwidth);
        }
        if (encoder) {
            encoder->endEncoding();
        }
        context_object->commit();
        // Tested after the clean-up. Outputs handled in earlier rounds have had their commits
        // requested by then, so a failure can leave some outputs written and the rest not.
        if (status != KRN_OK) {
            return status;
        }
        offset += along;
    }
    return Status();
}

REGISTER_METAL_ACC(MetalSplitVLayerAcc, LAYER_SPLITV);
REGISTER_METAL_LAYOUT(LAYER_SPLITV, DATA_FORMAT_NC4HW4);

}  // namespace krni
