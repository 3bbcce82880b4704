/*
 * Reinterprets a packed blob under new dims. Because channels are stored in groups of four,
 * elements generally change place even though their logical order stays, so a kernel has to copy
 * them. The record describes both shapes, and the grid follows the output.
 */
#include "krn/device/metal/acc/metal_reshape_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/reshape_layer_param.h"

namespace krni {

MetalReshapeParams GetMetalReshapeParams(const DimsVector& input_dims, const DimsVector& output_dims) {
    const MetalShape in = GetMetalShape(input_dims);
    const MetalShape out = GetMetalShape(output_dims);
    MetalReshapeParams record;
    record.input_width = in.width;
    record.input_height = in.height;
    record.input_size = in.size;
    record.input_slice = in.slice;
    record.input_channel = in.channel;
    record.output_width = out.width;
    record.output_height = out.height;
    record.output_size = out.size;
    record.output_slice = out.slice;
    record.output_channel = out.channel;
    // Only the output batch is stored. Going from 2x8x3x4 to 4x4x3x4, the record holds size 12 on
    // both sides, 2 input slices, 1 output slice and batch 4.
    record.batch = out.batch;
    return record;
}

MetalReshapeLayerAcc::~MetalReshapeLayerAcc() = default;

Status MetalReshapeLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ReshapeLayerParam*>(layer_param_);
    if (!param) {
        return MetalLayerParamNil();
    }
    // The kernels know the NCHW and NHWC orders only.
    if (param->reshape_type != 0 && param->reshape_type != 1) {
        LOGE("Error: unsupported reshape type %d\n", param->reshape_type);
        return Status(KRNERR_LAYER_ERR, "unsupported reshape type");
    }
    const MetalReshapeParams record =
        GetMetalReshapeParams(inputs[0]->GetBlobDesc().dims, outputs[0]->GetBlobDesc().dims);
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalReshapeLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ReshapeLayerParam*>(layer_param_);
    // Testing for nonzero is enough, since AllocateBufferParam refuses types other than 0 and 1.
    return param && param->reshape_type != 0 ? "reshape_common_nhwc" : "reshape_common_nchw";
}

Status MetalReshapeLayerAcc::ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                               MTLSize& size) {
    const MetalShape out = GetMetalShape(outputs[0]->GetBlobDesc().dims);
    // One thread covers one output position in one slice, up to four channels. A 1x6x2x5 output
    // gives a grid of 10 x 2 x 1.
    size = MTLSizeMake(out.size, out.slice, out.batch);
    return Status();
}

bool MetalReshapeLayerAcc::UseNaiveConstantBlobs() {
    // The target shape is taken from the output blob's dims, so nothing in this class reads the
    // shape input's values on the GPU.
    return true;
}

REGISTER_METAL_ACC(MetalReshapeLayerAcc, LAYER_RESHAPE);
REGISTER_METAL_LAYOUT(LAYER_RESHAPE, DATA_FORMAT_NC4HW4);

}  // namespace krni
