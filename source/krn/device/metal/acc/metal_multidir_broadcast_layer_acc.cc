#include "krn/device/metal/acc/metal_multidir_broadcast_layer_acc.h"

#include <algorithm>

#include "krn/core/macro.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/layer/broadcast_dims.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/string_format.h"
#include "platform/metal/mtl_compute_command_encoder.h"

namespace krni {

namespace {

// The resource when it holds a constant operand with data.
EltwiseLayerResource* BroadcastConstantOf(LayerResource* resource) {
    auto* eltwise = dynamic_cast<EltwiseLayerResource*>(resource);
    return eltwise && eltwise->constant.data<char>() && eltwise->constant.GetBytesSize() > 0 ? eltwise : nullptr;
}

// Two inputs, or one and the constant: the kernels read two operands. Logs
// and answers 0x3000 otherwise.
Status BroadcastOperandsFit(const std::vector<Blob*>& inputs, LayerResource* resource) {
    if (inputs.size() == 2 || (inputs.size() == 1 && BroadcastConstantOf(resource))) {
        return Status();
    }
    LOGE("Error: MetalMultidirBroadcastLayerAcc invalid inputs count %zu\n", inputs.size());
    return Status(KRNERR_LAYER_ERR, "MetalMultidirBroadcastLayerAcc invalid inputs count");
}

// The dims with leading 1s up to the rank.
DimsVector BroadcastWidened(DimsVector dims, size_t rank) {
    if (dims.size() < rank) {
        dims.insert(dims.begin(), rank - dims.size(), 1);
    }
    return dims;
}

// (N, C, 1, 1, X) against a five-dim output with the same N, C and X.
bool BroadcastChannelRow(const DimsVector& operand, const DimsVector& output) {
    return operand.size() == 5 && output.size() == 5 && operand[0] == output[0] && operand[1] == output[1] &&
           operand[2] == 1 && operand[3] == 1 && operand[4] == output[4];
}

// Words of one operand: its plane and its dims 1..4 (1 when missing; dim 4
// only for a five-dim output).
void FillBroadcastOperand(const DimsVector& dims, bool five_dims, int32_t* size, int32_t* words) {
    *size = DimsFunctionUtils::GetDimProduct(dims, 2);
    for (int i = 0; i < 3; ++i) {
        words[i] = DimsFunctionUtils::GetDim(dims, i + 1);
    }
    words[3] = five_dims ? DimsFunctionUtils::GetDim(dims, 4) : 1;
}

}  // namespace

MetalMultidirBroadcastLayerAcc::~MetalMultidirBroadcastLayerAcc() = default;

Status MetalMultidirBroadcastLayerAcc::ReloadConstantBlobs(const std::vector<Blob*>& inputs, bool changed_only) {
    size_t rank = 0;
    for (Blob* blob : inputs) {
        rank = std::max(rank, blob->GetBlobDesc().dims.size());
    }
    // Only the constants this reload packs: widened, they are packed as the
    // kernels read them. A blob another layer writes keeps its dims, which
    // its writer and its other readers go by.
    for (Blob* blob : inputs) {
        DimsVector& dims = blob->GetBlobDesc().dims;
        if (constant_resource_ && constant_resource_->count(blob->GetBlobDesc().name) > 0) {
            dims = BroadcastWidened(dims, rank);
        }
    }
    return MetalLayerAcc::ReloadConstantBlobs(inputs, changed_only);
}

Status MetalMultidirBroadcastLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs,
                                                           const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<MultidirBroadcastLayerParam*>(layer_param_);
    if (!param) {
        return MetalLayerParamNil();
    }
    RETURN_ON_NEQ(BroadcastOperandsFit(inputs, layer_resource_), KRN_OK);
    const DimsVector& output_dims = outputs[0]->GetBlobDesc().dims;
    const size_t rank = output_dims.size();
    // The record holds an operand's dims up to the fifth.
    if (rank > 5) {
        const std::string message = "Metal broadcast: layer " + param->name + " computes an output of " +
                                    std::to_string(rank) + " dims, which no Metal kernel does";
        LOGE("%s\n", message.c_str());
        return Status(KRNERR_LAYER_ERR, message);
    }
    EltwiseLayerResource* constant = BroadcastConstantOf(layer_resource_);
    Status status;
    // The constant as it is packed: its stored shape widened to the output's
    // rank, which is also what the record tells the kernel.
    DimsVector constant_dims;
    if (constant) {
        constant_dims = BroadcastWidened(param->ConstantDims(*constant), rank);
        // A constant stored without dims takes its shape from the input at
        // every shape step: packed again whenever its widened shape moves.
        if (!constant_buffer_ || constant_dims != constant_dims_) {
            constant_buffer_ = AllocatePackedNC4HW4MetalBufferFormRawBuffer(constant->constant, constant_dims, status);
            constant_dims_ = constant_buffer_ ? constant_dims : DimsVector();
        }
    }
    // The kernels read an operand by its widened dims; an input of a lower
    // rank packed otherwise ((1, W) keeps W as channels) has no kernel.
    for (Blob* blob : inputs) {
        const DimsVector& dims = blob->GetBlobDesc().dims;
        if (!PackedAsWidened(dims, rank)) {
            const std::string message = "Metal broadcast: layer " + param->name + " reads an operand of dims " +
                                        DimsToString(dims) + " against an output of " + std::to_string(rank) +
                                        " dims, which no Metal kernel does";
            LOGE("%s\n", message.c_str());
            return Status(KRNERR_LAYER_ERR, message);
        }
    }
    const DimsVector input0 = BroadcastWidened(inputs[0]->GetBlobDesc().dims, rank);
    const DimsVector input1 = inputs.size() > 1 ? BroadcastWidened(inputs[1]->GetBlobDesc().dims, rank) : input0;
    const bool constant_first = constant && param->weight_input_index == 0;
    const DimsVector operands[2] = {constant_first ? constant_dims : input0,
                                    constant ? (constant_first ? input0 : constant_dims) : input1};
    int types[2] = {param->input0_broadcast_type, param->input1_broadcast_type};
    for (int k = 0; k < 2; ++k) {
        if (BroadcastChannelRow(operands[k], output_dims)) {
            types[k] = 9;
        }
    }
    // The broadcast kernels read an operand's batch as the output's for
    // types 0, 9 and 10, else as 1: one that repeats along another dim and
    // keeps a batch of its own (the output's) is read by its dims as 10.
    const bool broadcast = types[0] > 0 || types[1] > 0;
    for (int k = 0; k < 2; ++k) {
        if (broadcast && types[k] != 0 && types[k] != 9 && DimsFunctionUtils::GetDim(operands[k], 0) > 1) {
            types[k] = kMetalBroadcastOwnBatch;
        }
    }
    broadcast_type_[0] = types[0];
    broadcast_type_[1] = types[1];

    const MetalShape output = GetMetalShape(output_dims);
    MetalBroadcastParams record;
    record.input_width = record.output_width = output.width;
    record.input_height = record.output_height = output.height;
    record.input_size = record.output_size = output.size;
    record.input_slice = record.output_slice = output.slice;
    record.input0_broadcast_type = types[0];
    record.input1_broadcast_type = types[1];
    record.batch = output.batch;
    record.weight_input_index = constant ? param->weight_input_index : -1;
    FillBroadcastOperand(operands[0], rank == 5, &record.input0_size, record.input0_dims);
    FillBroadcastOperand(operands[1], rank == 5, &record.input1_size, record.input1_dims);
    RETURN_ON_NEQ(NewMetalParamBuffer(record, &param_buffer_), KRN_OK);
    return status;
}

Status MetalMultidirBroadcastLayerAcc::SetKernelEncoderParam(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                                             const std::vector<Blob*>& inputs,
                                                             const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<MultidirBroadcastLayerParam*>(layer_param_);
    const bool constant_first = constant_buffer_ && param && param->weight_input_index == 0;
    if (constant_first) {
        encoder->setBuffer(constant_buffer_, 0, 0);
        SetBlobBuffer(encoder, inputs[0], 1);
    } else if (constant_buffer_) {
        SetBlobBuffer(encoder, inputs[0], 0);
        encoder->setBuffer(constant_buffer_, 0, 1);
    } else {
        SetBlobBuffer(encoder, inputs[0], 0);
        SetBlobBuffer(encoder, inputs.size() >= 2 ? inputs[1] : inputs[0], 1);
    }
    SetBlobBuffer(encoder, outputs[0], 2);
    encoder->setBuffer(param_buffer_, 0, 3);
    return Status();
}

std::string MetalMultidirBroadcastLayerAcc::BroadcastKernelName(const std::string& prefix) {
    if (!dynamic_cast<MultidirBroadcastLayerParam*>(layer_param_)) {
        LOGE("Error: layer param is nil\n");
        return "";
    }
    return prefix + (broadcast_type_[0] > 0 || broadcast_type_[1] > 0 ? "_broadcast" : "_normal");
}

Status MetalMultidirBroadcastLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (!dynamic_cast<MultidirBroadcastLayerParam*>(layer_param_)) {
        return MetalLayerParamNil();
    }
    RETURN_ON_NEQ(BroadcastOperandsFit(inputs, layer_resource_), KRN_OK);
    return MetalLayerAcc::Forward(inputs, outputs);
}

REGISTER_METAL_ACC(MetalMulLayerAcc, LAYER_MUL);
REGISTER_METAL_LAYOUT(LAYER_MUL, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalDivLayerAcc, LAYER_DIV);
REGISTER_METAL_LAYOUT(LAYER_DIV, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalMinLayerAcc, LAYER_MINIMUM);
REGISTER_METAL_LAYOUT(LAYER_MINIMUM, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalAddLayerAcc, LAYER_ADD);
REGISTER_METAL_LAYOUT(LAYER_ADD, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalSubLayerAcc, LAYER_SUB);
REGISTER_METAL_LAYOUT(LAYER_SUB, DATA_FORMAT_NC4HW4);
REGISTER_METAL_ACC(MetalMaxLayerAcc, LAYER_MAXIMUM);
REGISTER_METAL_LAYOUT(LAYER_MAXIMUM, DATA_FORMAT_NC4HW4);

}  // namespace krni
