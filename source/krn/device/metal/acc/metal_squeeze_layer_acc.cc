/*
 * Moves the elements of a blob into a shape with dims of extent 1 removed or added.
 * AllocateBufferParam compares the two shapes and sets batch_or_channel_axis_, which selects
 * between a general reordering and a plain copy of lanes. KernelName and ComputeThreadSize read
 * that flag, so they must run after it for the same shapes. KernelName also reads the output type
 * that UpdateBlobDataType sets.
 */
#include "krn/device/metal/acc/metal_squeeze_layer_acc.h"

#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/squeeze_layer_param.h"

namespace krni {

MetalSqueezeLayerAcc::~MetalSqueezeLayerAcc() = default;

Status MetalSqueezeLayerAcc::UpdateBlobDataType(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // A Metal blob holds int32 values in four bytes and every other type in
    // halves, a network input declared float among them.
    const bool int32 = inputs[0]->GetBlobDesc().data_type == DATA_TYPE_INT32;
    outputs[0]->GetBlobDesc().data_type = int32 ? DATA_TYPE_INT32 : DATA_TYPE_HALF;
    return Status();
}

Status MetalSqueezeLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<SqueezeLayerParam*>(layer_param_);
    if (!param) {
        return MetalLayerParamNil();
    }
    const DimsVector& input_dims = inputs[0]->GetBlobDesc().dims;
    const DimsVector& output_dims = outputs[0]->GetBlobDesc().dims;
    const MetalShape in = GetMetalShape(input_dims);
    const MetalShape out = GetMetalShape(output_dims);
    const int output_rank = static_cast<int>(output_dims.size());
    // Cleared first because the lines below only ever turn it on; a value left from an earlier
    // reshape would stick.
    batch_or_channel_axis_ = false;
    for (int axis : param->axes) {
        // With an output of rank 4, axis -4 becomes 0 and sets the flag, while -1 becomes 3 and
        // does not. An entry still negative after the addition also counts as below 2 and so takes
        // the general kernel.
        batch_or_channel_axis_ = batch_or_channel_axis_ || (axis < 0 ? axis + output_rank : axis) < 2;
    }
    // Copying positions is right only while batch and channels stay; an
    // axis list whose negative entries count against another rank than the
    // layer's could otherwise pick it when they move.
    batch_or_channel_axis_ = batch_or_channel_axis_ || in.batch != out.batch || in.channel != out.channel;
    if (batch_or_channel_axis_) {
        MetalSqueezeParams record;
        record.input_width = in.width;
        record.input_height = in.height;
        record.input_size = in.size;
        record.input_slice = in.slice;
        record.input_channel = in.channel;
        record.input_batch = in.batch;
        record.output_width = out.width;
        record.output_height = out.height;
        record.output_size = out.size;
        record.output_slice = out.slice;
        record.output_channel = out.channel;
        record.output_batch = out.batch;
        return NewMetalParamBuffer(record, &param_buffer_);
    }
    // The copy record carries no channel counts, since whole quads are copied whatever their lanes
    // hold. Its layout differs from the record above, so the kernel name has to follow the same
    // flag. The braces zero whatever is not assigned below.
    MetalSqueezeCopyParams record = {};
    record.input_width = in.width;
    record.input_height = in.height;
    record.input_size = in.size;
    record.input_slice = in.slice;
    record.input_batch = in.batch;
    record.output_width = out.width;
    record.output_height = out.height;
    record.output_size = out.size;
    record.output_slice = out.slice;
    record.output_batch = out.batch;
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalSqueezeLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    const bool four_bytes = outputs[0]->GetBlobDesc().data_type == DATA_TYPE_INT32;
    if (batch_or_channel_axis_) {
        return four_bytes ? "squeeze_common_int4" : "squeeze_common";
    }
    return four_bytes ? "permute_copy_int4" : "permute_copy";
}

Status MetalSqueezeLayerAcc::ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                               MTLSize& size) {
    // For output dims {2, 6, 8, 10} the general kernel gets (80, 2, 2) and the copy gets (10, 8,
    // 4).
    size = GetDefaultThreadSizeFusedLast(outputs[0]->GetBlobDesc().dims, batch_or_channel_axis_);
    return Status();
}

bool MetalSqueezeLayerAcc::ComputesDataType(DataType data_type) {
    // Int32 is accepted here without asking the base, which matches the "_int4" names that
    // KernelName returns for it.
    return data_type == DATA_TYPE_INT32 || MetalLayerAcc::ComputesDataType(data_type);
}

REGISTER_METAL_ACC(MetalSqueezeLayerAcc, LAYER_SQUEEZE);
// One class serves both directions because the records describe an input and an output shape, not
// an operation. The unsqueeze parameter must therefore also cast to SqueezeLayerParam, or
// AllocateBufferParam fails.
REGISTER_METAL_ACC(MetalSqueezeLayerAcc, LAYER_UNSQUEEZE);
REGISTER_METAL_LAYOUT(LAYER_SQUEEZE, DATA_FORMAT_NC4HW4);
REGISTER_METAL_LAYOUT(LAYER_UNSQUEEZE, DATA_FORMAT_NC4HW4);

}  // namespace krni
