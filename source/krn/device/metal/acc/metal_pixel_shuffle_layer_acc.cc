/*
 * Sets up a Metal kernel that trades channels for a larger plane. AllocateBufferParam describes
 * both shapes and the upscale factor in one record, and ComputeThreadSize derives the grid from
 * the output, whose plane is the larger one. Encoding itself is left to the base class.
 */
#include "krn/device/metal/acc/metal_pixel_shuffle_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/pixel_shuffle_layer_param.h"
#include "krn/utils/dims_function_utils.h"

namespace krni {

MetalPixelShuffleLayerAcc::~MetalPixelShuffleLayerAcc() = default;

Status MetalPixelShuffleLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                      const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<PixelShuffleLayerParam*>(layer_param_);
    if (!param) {
        return MetalLayerParamNil();
    }
    const DimsVector& input_dims = inputs[0]->GetBlobDesc().dims;
    const DimsVector& output_dims = outputs[0]->GetBlobDesc().dims;
    // Both ranks are tested because dims 0 to 3 of both shapes are indexed below.
    if (input_dims.size() != 4 || output_dims.size() != 4) {
        LOGE("Error: MetalPixelShuffleLayerAcc needs 4-dim blobs, has %d\n", static_cast<int>(input_dims.size()));
        return Status(KRNERR_PARAM_ERR, "Error: MetalPixelShuffleLayerAcc needs 4-dim blobs");
    }
    // With factor 2, an input of {1, 8, 2, 3} becomes {1, 2, 4, 6}: the record gets input_slice 2,
    // output_slice 1, output width 6 and output height 4.
    MetalPixelShuffleParams record;
    record.input_width = input_dims[3];
    record.input_height = input_dims[2];
    record.input_channel = input_dims[1];
    record.input_slice = MetalSlices(record.input_channel);
    record.output_width = output_dims[3];
    record.output_height = output_dims[2];
    record.output_slice = MetalSlices(output_dims[1]);
    record.batch = input_dims[0];
    record.upscale_factor = param->upscale_factor;
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalPixelShuffleLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return "pixel_shuffle_common";
}

Status MetalPixelShuffleLayerAcc::ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                                    MTLSize& size) {
    // Taking the output's dims gives a thread to each written position and slice; the input's
    // smaller plane would leave part of the output unwritten.
    size = GetDefaultThreadSize(outputs[0]->GetBlobDesc().dims, false);
    return Status();
}

REGISTER_METAL_ACC(MetalPixelShuffleLayerAcc, LAYER_PIXEL_SHUFFLE);
REGISTER_METAL_LAYOUT(LAYER_PIXEL_SHUFFLE, DATA_FORMAT_NC4HW4);

}  // namespace krni
