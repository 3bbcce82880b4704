/*
 * Resizes the planes of a blob on Metal by nearest, bilinear or cubic sampling. The record step
 * and the kernel choice both take the effective mode from KernelMode, so the scales always belong
 * to the kernel that reads them. The grid has one thread per output position and slice, with the
 * batch folded into its depth.
 */
#include "krn/device/metal/acc/metal_upsample_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/upsample_layer_param.h"

namespace krni {

namespace {

// Source units per destination unit along one axis (single-precision division).
float UpsampleScale(int mode, bool aligned, int in, int out) {
    // Nearest needs no guard for an output of 1, as nothing is subtracted: 4 to 1 gives a scale of
    // 4.
    if (mode == 1) {
        return static_cast<float>(in) / static_cast<float>(out);
    }
    // An aligned output of one sample would divide by out - 1 = 0, so extents below 2 get scale 0.
    if ((mode != 2 && mode != 3) || out < 2) {
        return 0.0f;
    }
    // Aligned scaling maps the last output sample onto the last input sample: from 4 to 7 it is 3
    // / 6 = 0.5, while the unaligned scale is 4 / 7, about 0.57.
    return aligned ? static_cast<float>(in - 1) / static_cast<float>(out - 1)
                   : static_cast<float>(in) / static_cast<float>(out);
}

// At its input's plane every mode reads each output's own sample: the
// nearest kernel then copies, as every device does, so that a NaN beside a
// sample (under a tap of weight 0) does not reach it.
int KernelMode(const UpsampleLayerParam& param, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    const DimsVector& in = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out = outputs[0]->GetBlobDesc().dims;
    // The rank tests come first, so dims 2 and 3 are read only where they exist.
    const bool same_plane = in.size() == 4 && out.size() == 4 && in[2] == out[2] && in[3] == out[3];
    // An unknown mode passes through even when the planes match, so KernelName still refuses it.
    return same_plane && param.mode >= 1 && param.mode <= 3 ? 1 : param.mode;
}

}  // namespace

MetalUpsampleLayerAcc::~MetalUpsampleLayerAcc() = default;

Status MetalUpsampleLayerAcc::ReloadConstantBlobs(const std::vector<Blob*>& inputs, bool changed_only) {
    return Status();
}

Status MetalUpsampleLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                  const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<UpsampleLayerParam*>(layer_param_);
    if (!param) {
        return MetalLayerParamNil();
    }
    const MetalDefaultParams shape =
        GetDefaultMetalParams(inputs[0]->GetBlobDesc().dims, outputs[0]->GetBlobDesc().dims);
    MetalUpsampleParams record;
    FillMetalPlaneWords(shape, &record);
    const bool aligned = AlignsCorners(*param);
    const int mode = KernelMode(*param, inputs, outputs);
    // When KernelMode has turned the mode into 1 for equal planes, both scales are exactly 1,
    // whatever the alignment.
    record.scale_x = UpsampleScale(mode, aligned, shape.input_width, shape.output_width);
    record.scale_y = UpsampleScale(mode, aligned, shape.input_height, shape.output_height);
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalUpsampleLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<UpsampleLayerParam*>(layer_param_);
    // A missing parameter becomes mode 0 and so reaches the default case instead of a null
    // dereference.
    const int mode = param ? KernelMode(*param, inputs, outputs) : 0;
    const bool aligned = param && AlignsCorners(*param);
    switch (mode) {
        case 1:
            return "upsample_nearest";
        case 2:
            return aligned ? "upsample_bilinear_align" : "upsample_bilinear_noalign";
        case 3:
            return aligned ? "upsample_cubic_align" : "upsample_cubic_noalign";
        default:
            LOGE("upsample type not support!\n");
            return "";
    }
}

Status MetalUpsampleLayerAcc::ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                                MTLSize& size) {
    const MetalDefaultParams shape =
        GetDefaultMetalParams(inputs[0]->GetBlobDesc().dims, outputs[0]->GetBlobDesc().dims);
    // The cast makes the product run in NSUInteger. A batch of 2 with 3 slices gives a depth of 6.
    size = MTLSizeMake(shape.output_width, shape.output_height,
                       static_cast<NSUInteger>(shape.batch) * shape.output_slice);
    return Status();
}

REGISTER_METAL_ACC(MetalUpsampleLayerAcc, LAYER_UPSAMPLE);
REGISTER_METAL_LAYOUT(LAYER_UPSAMPLE, DATA_FORMAT_NC4HW4);

}  // namespace krni
