/*
 * Pads a blob of any rank, with begin and end pads listed per leading axis, by a constant or a
 * mirror. InferRuntimeOutputShape takes pads that arrive as input 1 into the layer param and
 * computes the output dims, so it has to run before Forward in that case. Forward checks those
 * dims against the same pads again, then steps through the output one element at a time and looks
 * up each source index. Type checks and fill bits are shared with the Pad kind.
 */
#include "krn/device/cpu/acc/cpu_padv2_layer_acc.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/device/cpu/acc/cpu_pad_layer_acc.h"
#include "krn/device/cpu/acc/cpu_tensor_utils.h"
#include "krn/interpreter/layer_param/pad_layer_param.h"
#include "krn/layer/pad_rule.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// One refusal for every pad mismatch, whether shape inference or Forward finds it.
Status InvalidPads() {
    LOGE("PadV2Layer has invalid pads\n");
    return Status(KRNERR_PARAM_ERR, "PadV2Layer has invalid pads");
}

// One begin pad per axis: the record's first m entries, 0 from m on.
DimsVector BeginPads(const std::vector<int>& pads, size_t rank) {
    DimsVector begins(rank, 0);
    // The first half of the record holds begins and the second half ends. Pads 1, 2, 3, 4 give m
    // 2, so at rank 3 the begins are 1, 2, 0.
    const size_t m = pads.size() / 2;
    for (size_t i = 0; i < m && i < rank; ++i) begins[i] = pads[i];
    return begins;
}

// index follows i through the output, so it must advance once per element, including elements that
// take the fill. DimsFunctionUtils::Pad turns it into an input index using only the begin pads, as
// the ends are already part of output_dims.
template <typename Word>
void PadV2(const void* input, void* output, const DimsVector& input_dims, const DimsVector& output_dims,
           const PadLayerParam& param, int type, uint64_t fill_bits) {
    const DimsVector begins = BeginPads(param.pads, input_dims.size());
    const Word fill         = static_cast<Word>(fill_bits);
    const Word* in          = static_cast<const Word*>(input);
    Word* out               = static_cast<Word*>(output);
    const int count         = DimsVectorUtils::Count(output_dims);
    DimsVector index(output_dims.size(), 0);
    for (int i = 0; i < count; ++i) {
        const DimsVector source = DimsFunctionUtils::Pad(index, input_dims, begins, type);
        // Type 1 skips the box test and indexes the input directly, so it depends on Forward
        // having refused pads a mirror cannot serve. For the constant, a source outside the input
        // is what selects the fill.
        const bool inside       = type == 1 || DimsFunctionUtils::IsInBox(source, input_dims);
        out[i] = inside ? in[DimsOffsetUtils::ConvertIndexToOffset(input_dims, source)] : fill;
        index  = DimsFunctionUtils::IncreaseIndex(index, output_dims);
    }
}

}  // namespace

bool CpuPadV2LayerAcc::ComputesDataType(DataType data_type) {
    return PadMovesDataType(data_type);
}

Status CpuPadV2LayerAcc::InferRuntimeOutputShape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<PadLayerParam*>(param_);
    if (!param || inputs.empty() || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // Pads from the input replace those in the record, because Reshape and Forward look only at
    // the param. With one input, or an input 1 that holds no values yet, the record's pads stay in
    // force.
    if (inputs.size() >= 2) {
        // The layer refused other types when the instance was made.
        if (HoldsValues(inputs[1])) {
            param->pads = ReadIndexValues(inputs[1]);
        }
    }
    DimsVector dims = inputs[0]->GetBlobDesc().dims;
    const size_t m  = param->pads.size() / 2;
    if (m > dims.size()) {
        return InvalidPads();
    }
    for (size_t i = 0; i < m; ++i) {
        // Dims 4, 5 with pads 1, 0, 2, 3 become 7 and 8. Axes from m on keep their extent. The sum
        // is made in 64 bits before narrowing, and Forward compares the full sum, so an extent
        // changed by the narrowing is refused there.
        dims[i] = DataTypeUtils::SaturateCast(int64_t(dims[i]) + param->pads[i] + param->pads[m + i]);
    }
    outputs[0]->GetBlobDesc().dims = dims;
    return Status();
}

Status CpuPadV2LayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The folding run of another device's instance only learns the shapes of
    // a pad it does not compute; that device pads.
    auto* param = dynamic_cast<PadLayerParam*>(param_);
    // Only the edge mode is refused here; a missing param is left for Forward to report.
    if (!param || param->pad_type != kPadEdge || runtime_mode_ != RUNTIME_MODE_NORMAL) {
        return Status();
    }
    return CpuDeviceRefusal("PadV2", param->name, "pads by repeating edges");
}

Status CpuPadV2LayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    Status status;
    // The bound of 2 admits pad_type 0 and 1, so Forward turns away other modes even when Reshape
    // let them pass.
    PadLayerParam* param = CheckPadKind("CpuPadV2LayerAcc", param_, inputs, outputs, 2, &status);
    if (!param) {
        return status;
    }
    const int mode = param->pad_type;
    const DimsVector& in_dims  = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    const std::vector<int>& pads = param->pads;
    const size_t m               = pads.size() / 2;
    if (m > in_dims.size() || out_dims.size() != in_dims.size() || ElementCount(inputs[0]) < 0 ||
        ElementCount(outputs[0]) < 0) {
        return InvalidPads();
    }
    for (size_t i = 0; i < in_dims.size(); ++i) {
        // Axes without a pad entry count as padded by 0, so their extents must be equal in input
        // and output.
        const int64_t begin = i < m ? pads[i] : 0, end = i < m ? pads[m + i] : 0;
        if (in_dims[i] + begin + end != out_dims[i]) {
            return InvalidPads();
        }
    }
    // A mirror reaches at most extent - 1 past either edge, and needs values
    // to mirror.
    if (!PadV2Refusal(*param, in_dims).empty() ||
        (ElementCount(outputs[0]) > 0 && ElementCount(inputs[0]) == 0 && mode == 1)) {
        return InvalidPads();
    }
    // The fill as an element of the output's type holds it.
    const uint64_t fill = PadFillBits(param->value, outputs[0]->GetBlobDesc().data_type);
    // Every check is done by now, and PadV2 has no way to report a failure once it starts writing.
    DispatchByWidth(ElementBytes(outputs[0]), [&](auto word) {
        PadV2<decltype(word)>(BlobData<void>(inputs[0]), BlobData<void>(outputs[0]), in_dims, out_dims, *param,
                              mode == 1 ? 1 : 0, fill);
    });
    return Status();
}

REGISTER_CPU_ACC(CpuPadV2LayerAcc, LAYER_PADV2);

}  // namespace krni
