/*
 * Prepares response normalisation across channels. AllocateBufferParam joins the blob shapes and
 * the layer's coefficients in one record, and ComputeThreadSize derives the grid from the output
 * dims; the base class does the encoding. Grid and record must describe the same extents, hence
 * the limit on the rank.
 */
#include "krn/device/metal/acc/metal_lrn_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/lrn_layer_param.h"
#include "krn/utils/dims_function_utils.h"

namespace krni {

MetalLRNLayerAcc::~MetalLRNLayerAcc() = default;

Status MetalLRNLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<LRNLayerParam*>(layer_param_);
    if (!param) {
        LOGE("Error: layer param is invalid\n");
        return Status(KRNERR_MODEL_ERR, "Error: layer param is invalid");
    }
    const DimsVector& in = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out = outputs[0]->GetBlobDesc().dims;
    // Dims 4.. would be walked by the grid but not by the record's widths.
    if (in.size() > 4 || out.size() > 4) {
        LOGE("MetalLRNLayerAcc: more than four dims not supported (rank %d)\n", static_cast<int>(in.size()));
        return Status(KRNERR_LAYER_ERR, "MetalLRNLayerAcc: more than four dims not supported");
    }
    // Supplies the shape fields that both record types share; the rest come from the dims and the
    // param.
    const MetalDefaultParams shape = GetDefaultMetalParams(in, out);
    MetalLRNParams record;
    record.input_width = shape.input_width;
    record.input_height = shape.input_height;
    // The unrounded count: six channels fill two slices of four lanes, and input_slice alone would
    // not show that the last two lanes are padding.
    record.input_channel = DimsFunctionUtils::GetDim(in, 1);
    record.input_size = shape.input_size;
    record.input_slice = shape.input_slice;
    record.output_width = shape.output_width;
    record.output_height = shape.output_height;
    record.output_size = shape.output_size;
    record.output_slice = shape.output_slice;
    // Passed undivided; alpha / size is not worked out here, so the kernel gets both alpha and
    // local_size.
    record.alpha = param->alpha;
    record.beta = param->beta;
    record.bias = param->bias;
    record.local_size = param->size;
    record.batch = shape.batch;
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalLRNLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return "lrn_across_channel";
}

Status MetalLRNLayerAcc::ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                           MTLSize& size) {
    // For an output of [2, 6, 8, 10] the grid is (10, 8, 4): two slices for each of two batch
    // items.
    size = GetDefaultThreadSize(outputs[0]->GetBlobDesc().dims, false);
    return Status();
}

REGISTER_METAL_ACC(MetalLRNLayerAcc, LAYER_LRN);
REGISTER_METAL_LAYOUT(LAYER_LRN, DATA_FORMAT_NC4HW4);

}  // namespace krni
