/*
 * Runs a hard swish whose two operands may be broadcast against the output, or may be the same
 * blob when there is one input. AllocateBufferParam filters out ranks, broadcast codes and shapes
 * that the kernel cannot read, then packs shape, coefficients and codes into one record.
 * SetKernelEncoderParam binds the operands with that record and must pick the second operand as
 * the allocation did, which is why both go through HardSwishOperand1.
 */
#include "krn/device/metal/acc/metal_hard_swish_layer_acc.h"

#include <string>

#include "krn/core/macro.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/string_format.h"
#include "platform/metal/mtl_compute_command_encoder.h"

namespace krni {

namespace {

// The second operand: input 1, or input 0 again.
Blob* HardSwishOperand1(const std::vector<Blob*>& inputs) {
    // Inputs beyond the second are ignored. With one input the result is x * clamp(alpha * x +
    // beta, 0, 1).
    return inputs.size() >= 2 ? inputs[1] : inputs[0];
}

// True when the kernel reads an operand of the code and dims: the same
// shape, one batch item, one value per channel, one value, one plane or one
// row, the last two of a single batch item (the record has no operand batch).
bool HardSwishReads(int code, const DimsVector& dims) {
    if (code < 0 || code > 5) {
        return false;
    }
    // Codes 0 to 3 pass whatever the batch; 4 and 5 pass only when dim 0 is 1, so code 4 with dims
    // [2, 1, 8, 8] is refused.
    return code < 4 || DimsFunctionUtils::GetDim(dims, 0) == 1;
}

}  // namespace

MetalHardSwishLayerAcc::~MetalHardSwishLayerAcc() = default;

Status MetalHardSwishLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                   const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<HardSwishLayerParam*>(layer_param_);
    if (!param) {
        LOGE("Error: HardSwishLayerParam is nil\n");
        return Status(KRNERR_MODEL_ERR, "HardSwishLayerParam is nil");
    }
    const DimsVector& input0 = inputs[0]->GetBlobDesc().dims;
    const DimsVector& input1 = HardSwishOperand1(inputs)->GetBlobDesc().dims;
    const DimsVector& output = outputs[0]->GetBlobDesc().dims;
    // Dims 4.. would be walked by the grid but not by the record's widths.
    if (input0.size() > 4 || input1.size() > 4 || output.size() > 4) {
        LOGE("MetalHardSwishLayerAcc: more than four dims not supported (output rank %d)\n",
             static_cast<int>(output.size()));
        return Status(KRNERR_LAYER_ERR, "MetalHardSwishLayerAcc: more than four dims not supported");
    }
    // Both codes are checked before they are copied into the record, which the kernel later relies
    // on.
    if (!HardSwishReads(param->input0_broadcast_type, input0) ||
        !HardSwishReads(param->input1_broadcast_type, input1)) {
        LOGE("HardSwish broadcast type not supported: %d and %d\n", param->input0_broadcast_type,
             param->input1_broadcast_type);
        return Status(KRNERR_LAYER_ERR, "HardSwish broadcast type not supported");
    }
    // The shape comes from input 0 and the output. Input 1 enters the record only through its
    // broadcast code.
    const MetalDefaultParams shape = GetDefaultMetalParams(input0, output);
    // The record is declared without an initializer, so a field added to the struct needs its own
    // assignment here.
    MetalHardSwishParams record;
    record.input_width = shape.input_width;
    record.input_height = shape.input_height;
    record.input_size = shape.input_size;
    record.input_slice = shape.input_slice;
    record.output_width = shape.output_width;
    record.output_height = shape.output_height;
    record.output_size = shape.output_size;
    record.output_slice = shape.output_slice;
    record.alpha = param->alpha;
    record.beta = param->beta;
    // The clamp starts and ends at these inputs: alpha 1/6 and beta 0.5 give -3 and 3. An alpha of
    // 0 gives infinities or NaN, stored as they are.
    record.min_x = -param->beta / param->alpha;
    record.max_x = (1.0f - param->beta) / param->alpha;
    record.batch = shape.batch;
    record.input0_broadcast_type = param->input0_broadcast_type;
    record.input1_broadcast_type = param->input1_broadcast_type;
    // The kernel reads operand 0 by its code at the output's extents: one of
    // fewer dims than the output is described otherwise.
    const int code0 = record.input0_broadcast_type;
    // Codes 0 and 3 need the output's plane size and slices, code 2 equal slices and a plane of
    // one, code 4 an equal plane, code 5 an equal width, and code 1 passes with any shape. For an
    // output of [1, 8, 4, 4] under code 2, input 0 of [1, 8, 1, 1] fits, while [1, 8, 4, 1] has a
    // plane of 4 and is refused.
    const bool input_fits =
        code0 == 0 || code0 == 3 ? record.input_size == record.output_size && record.input_slice == record.output_slice
        : code0 == 2             ? record.input_slice == record.output_slice && record.input_size == 1
        : code0 == 4             ? record.input_size == record.output_size
        : code0 == 5             ? record.input_width == record.output_width
                                 : code0 == 1;
    if (!input_fits) {
        const std::string message = "Metal HardSwish: layer " + param->name + " reads input 0 of dims " +
                                    DimsToString(input0) + " against an output of dims " + DimsToString(output) +
                                    ", which no Metal kernel does";
        LOGE("%s\n", message.c_str());
        return Status(KRNERR_LAYER_ERR, message);
    }
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalHardSwishLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return "hard_swish";
}

Status MetalHardSwishLayerAcc::SetKernelEncoderParam(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                                     const std::vector<Blob*>& inputs,
                                                     const std::vector<Blob*>& outputs) {
    // With a single input the same blob is bound at slots 0 and 1, so the kernel needs no separate
    // variant.
    SetBlobBuffer(encoder, inputs[0], 0);
    SetBlobBuffer(encoder, HardSwishOperand1(inputs), 1);
    SetBlobBuffer(encoder, outputs[0], 2);
    encoder->setBuffer(param_buffer_, 0, 3);
    // The record carries slices, not channels: 5 and 8 channels both make 2 slices, so the exact
    // count travels in its own slot.
    SetChannelCount(encoder, outputs[0], 4);
    return Status();
}

REGISTER_METAL_ACC(MetalHardSwishLayerAcc, LAYER_HARDSWISH);
REGISTER_METAL_LAYOUT(LAYER_HARDSWISH, DATA_FORMAT_NC4HW4);

}  // namespace krni
