/*
 * Pads 4-D NC4HW4 blobs with a constant value or by mirroring, on a Metal kernel.
 * AllocateBufferParam turns away pad types, ranks and amounts the kernels cannot serve, then
 * stores shapes and pads in the record behind param_buffer_. Forward takes the grid from the
 * output and the kernel name from the pad type and channel alignment, then encodes against that
 * record. The record and the name read the same parameter through ReadPads, so a change to the
 * order of the pads belongs there.
 */
#include "krn/device/metal/acc/metal_pad_layer_acc.h"

#include <string>

#include "krn/core/macro.h"
#include "krn/device/metal/acc/metal_unary_layer_acc.h"
#include "krn/device/metal/krnm_metal_context_impl.h"
#include "krn/device/metal/metal_device.h"
#include "krn/interpreter/layer_param/pad_layer_param.h"
#include "krn/utils/dims_function_utils.h"
#include "platform/metal/mtl_compute_command_encoder.h"

namespace krni {

namespace {

// 0x4000 "Metal <kind>: layer <name> <what>, which no Metal kernel does",
// logged: a record the kernels cannot read or serve.
Status PadRefused(const char* kind, const PadLayerParam& param, const std::string& what, int code = KRNERR_MODEL_ERR) {
    const std::string message =
        std::string("Metal ") + kind + ": layer " + param.name + " " + what + ", which no Metal kernel does";
    LOGE("Error: %s\n", message.c_str());
    return Status(code, message);
}

// Why the kernels cannot serve the pads, or null: a negative pad, a batch
// pad, or a mirror that leaves its input extent (a mirror repeats no edge
// element; the layer refuses that first).
const char* PadsRefusal(const MetalPads& pads, int pad_type, const DimsVector& input_dims) {
    // The sign is tested for both pad types, before the mirror limits, which only bound the
    // amounts from above.
    const int amounts[] = {pads.w_begin, pads.w_end, pads.h_begin, pads.h_end, pads.c_begin, pads.c_end};
    for (int amount : amounts) {
        if (amount < 0) {
            return "crops (a negative pad)";
        }
    }
    if (pads.n_begin != 0 || pads.n_end != 0) {
        return "pads the batch";
    }
    if (pad_type != 1) {
        return nullptr;
    }
    // Indexes dims 1 to 3 directly, so the caller must have checked for four dims. A mirror needs
    // each amount below its extent: width 4 allows w_begin 3, which reads columns 3, 2, 1 ahead of
    // column 0, while 4 would need a column 4.
    const int width = input_dims[3], height = input_dims[2], channels = input_dims[1];
    const bool inside = pads.w_begin < width && pads.w_end < width && pads.h_begin < height && pads.h_end < height &&
                        pads.c_begin < channels && pads.c_end < channels;
    return inside ? nullptr : "mirrors farther than its input reaches";
}

}  // namespace

MetalPadLayerAcc::~MetalPadLayerAcc() = default;

// Amounts come in begin and end pairs, width first, then height, then channels: {1, 1, 2, 2, 0, 0}
// widens by 2 and heightens by 4. With fewer than six it answers false and leaves *pads untouched;
// entries past the sixth are ignored.
bool MetalPadLayerAcc::ReadPads(const PadLayerParam& param, MetalPads* pads) const {
    const std::vector<int>& p = param.pads;
    if (p.size() < 6) {
        return false;
    }
    pads->w_begin = p[0];
    pads->w_end = p[1];
    pads->h_begin = p[2];
    pads->h_end = p[3];
    pads->c_begin = p[4];
    pads->c_end = p[5];
    return true;
}

Status MetalPadLayerAcc::AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<PadLayerParam*>(layer_param_);
    if (!param) {
        return MetalLayerParamNil(KRNERR_MODEL_ERR);
    }
    // Refused when the layer is made rather than at every Forward: no kernel
    // replicates edges (type 2).
    if (param->pad_type == 2) {
        // Refusals of the pad type carry KRNERR_PARAM_ERR, the code Forward also gives for an
        // empty kernel name; those for dims and amounts keep the default KRNERR_MODEL_ERR.
        return PadRefused(PadKind(), *param, "pads by replicating edges", KRNERR_PARAM_ERR);
    }
    if (param->pad_type != 0 && param->pad_type != 1) {
        return PadRefused(PadKind(), *param, "pads by type " + std::to_string(param->pad_type), KRNERR_PARAM_ERR);
    }
    const DimsVector& input_dims = inputs[0]->GetBlobDesc().dims;
    const DimsVector& output_dims = outputs[0]->GetBlobDesc().dims;
    // The record describes 4-D blobs: width is dim 3 alone.
    if (input_dims.size() != 4 || output_dims.size() != 4) {
        return PadRefused(PadKind(), *param, "pads an input of " + std::to_string(input_dims.size()) + " dims");
    }
    MetalPads pads;
    if (!ReadPads(*param, &pads)) {
        return PadRefused(PadKind(), *param, "pads by " + std::to_string(param->pads.size()) + " amounts");
    }
    // Runs after the rank check because it indexes input_dims, and after ReadPads because it needs
    // the amounts.
    if (const char* refusal = PadsRefusal(pads, param->pad_type, input_dims)) {
        return PadRefused(PadKind(), *param, refusal);
    }
    MetalPadParams record = {};
    FillMetalUnaryShape(input_dims, output_dims, &record);
    record.batch = DimsFunctionUtils::GetDim(output_dims, 0);
    record.value = param->value;
    record.w_begin = pads.w_begin;
    record.w_end = pads.w_end;
    record.h_begin = pads.h_begin;
    record.h_end = pads.h_end;
    record.c_begin = pads.c_begin;
    record.c_end = pads.c_end;
    // The exact channel count, which a slice count cannot give: 6 and 8 channels both fill two
    // slices.
    record.input_channel = input_dims[1];
    return NewMetalParamBuffer(record, &param_buffer_);
}

std::string MetalPadLayerAcc::PadKernelName(const std::string& prefix, const std::vector<Blob*>& inputs) {
    auto* param = dynamic_cast<PadLayerParam*>(layer_param_);
    if (!param) {
        LOGE("Error: layer param is nil\n");
        return "";
    }
    if (param->pad_type == 1) {
        return prefix + "reflect_common";
    }
    if (param->pad_type != 0) {
        LOGE("Error: layer param is not supported: type:%d\n", param->pad_type);
        return "";
    }
    MetalPads pads;
    const int channels = DimsFunctionUtils::GetDim(inputs[0]->GetBlobDesc().dims, 1);
    // The channel4 kernel needs input slices to land whole on output slices: with 8 channels and
    // c_begin 4, slice 0 moves to slice 1 intact, while c_begin 2 would split every quad. c_end is
    // not tested, as it only adds channels behind the input's and shifts none.
    const bool quads = ReadPads(*param, &pads) && (pads.c_begin & 3) == 0 && (channels & 3) == 0;
    return prefix + (quads ? "const_channel4" : "const_common");
}

std::string MetalPadLayerAcc::KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return PadKernelName("pad_", inputs);
}

Status MetalPadLayerAcc::ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                           MTLSize& size) {
    // Sized by the output, so that padded positions get threads too.
    size = GetDefaultThreadSize(outputs[0]->GetBlobDesc().dims, false);
    return Status();
}

Status MetalPadLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    const DataType output_type = outputs[0]->GetBlobDesc().data_type;
    if (output_type != DATA_TYPE_FLOAT && output_type != DATA_TYPE_HALF) {
        LOGE("MetalLayerAcc: DataType must be float or half\n");
        return Status(KRNERR_LAYER_ERR, "MetalLayerAcc: DataType must be float or half");
    }
    if (!dynamic_cast<PadLayerParam*>(layer_param_)) {
        return MetalLayerParamNil(KRNERR_MODEL_ERR);
    }
    // Grid and kernel name are settled before an encoder is requested, so these early returns
    // leave none open.
    MTLSize threads;
    RETURN_ON_NEQ(ComputeThreadSize(inputs, outputs, threads), KRN_OK);
    const std::string kernel = KernelNames(inputs, outputs)[0];
    // Empty for a pad type other than 0 and 1; stopped here so that no nameless kernel is loaded.
    if (kernel.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: layer param is not supported");
    }
    std::shared_ptr<KRNMMetalContextImpl> context_object;
    RETURN_ON_NEQ(GetContextObject(&context_object), KRN_OK);
    std::shared_ptr<MTLComputeCommandEncoder> encoder = context_object->encoder();
    if (encoder) {
        encoder->setLabel(GetKernelLabel());
    }
    // Nothing returns between obtaining the encoder and this call; keep it so when adding checks.
    return EncodeDispatchAndCommit(context_object, encoder, kernel, threads, inputs, outputs);
}

std::vector<std::string> MetalPadLayerAcc::KernelNames(const std::vector<Blob*>& inputs,
                                                       const std::vector<Blob*>& outputs) {
    // Both pad layers dispatch Pad's kernels.
    return {PadKernelName("pad_", inputs)};
}

REGISTER_METAL_ACC(MetalPadLayerAcc, LAYER_PAD);
REGISTER_METAL_LAYOUT(LAYER_PAD, DATA_FORMAT_NC4HW4);

}  // namespace krni
