/*
 * Converts the elements of one blob to the data type of another. Init may first turn the output's
 * type to float and remember the narrower type asked for; Reshape then accepts or refuses the pair
 * of types, and Forward picks the kernel from the same pair. If a narrower type was remembered,
 * Forward rounds its float results in place as a last step. The test behind Reshape and the
 * branches of Forward have to list the same pairs, so a new conversion needs a change in both.
 */
#include "krn/device/cpu/acc/cpu_cast_layer_acc.h"

#include <cmath>
#include <cstdint>

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/utils/bfp16.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/half.h"

namespace krni {

namespace {

constexpr DataType kDataType6 = static_cast<DataType>(6);

// Forward moves such a pair as raw bytes sized by the output's element, so both types must have
// the same width.
bool CastsWords(DataType from, DataType to) {
    return (from == DATA_TYPE_INT32 && to == kDataType6) || (from == kDataType6 && to == DATA_TYPE_INT32);
}

// Whether Forward has a kernel for the pair of types.
bool CastPairServed(Blob* input, Blob* output) {
    const DataType from = input->GetBlobDesc().data_type;
    const DataType to   = output->GetBlobDesc().data_type;
    // An equal pair needs no arithmetic, only a positive element size to copy by, so types without
    // a Convert kernel can pass here too.
    if (from == to || CastsWords(from, to)) {
        return ElementBytes(output) > 0;
    }
    // The types differ at this point, so the two tests admit the six ordered pairs among float,
    // int32 and int8, one for each Convert call in Forward.
    const bool numbers = from == DATA_TYPE_FLOAT || from == DATA_TYPE_INT32 || from == DATA_TYPE_INT8;
    return numbers && (to == DATA_TYPE_FLOAT || to == DATA_TYPE_INT32 || to == DATA_TYPE_INT8);
}

Status CastPairRefused() {
    LOGE("unsupport data type to cast\n");
    return Status(KRNERR_MODEL_ERR, "unsupport data type to cast");
}

template <typename In, typename Out, typename Fn>
void Convert(Blob* input, Blob* output, int64_t count, Fn fn) {
    const In* in = BlobData<In>(input);
    Out* out     = BlobData<Out>(output);
    for (int64_t i = 0; i < count; ++i) out[i] = fn(in[i]);
}

// The float values narrowed to half (to nearest, ties to even) or bfloat16
// (truncated), held as float.
void NarrowFloats(Blob* blob, int64_t count, DataType type) {
    float* values = BlobData<float>(blob);
    for (int64_t i = 0; i < count; ++i) {
        // Each value goes to the narrow format and straight back, so the blob keeps four bytes per
        // element but loses precision. As half, 2049 lies midway between 2048 and 2050 and becomes
        // 2048; as bfloat16, 1.01 is cut to 1.0078125.
        values[i] = type == DATA_TYPE_HALF ? fp16_t::HalfBitsToFloat(fp16_t::FloatToHalfBitsNearestEven(values[i]))
                                           : static_cast<float>(bfp16_struct(values[i]));
    }
}

}  // namespace

Status CpuCastLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                             const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Reset first, so that a repeated Init does not keep an earlier narrowing.
    narrowed_to_ = DATA_TYPE_FLOAT;
    if (runtime_mode_ == RUNTIME_MODE_CONST_FOLD && !outputs.empty() && outputs[0]->IsConstant()) {
        DataType& type = outputs[0]->GetBlobDesc().data_type;
        if (type == DATA_TYPE_HALF || type == DATA_TYPE_BFP16) {
            // Saved before the next line overwrites it through the reference: afterwards the blob
            // no longer tells which type was asked for.
            narrowed_to_ = type;
            type = DATA_TYPE_FLOAT;
        }
    }
    // Has to follow the type change, because the pair is checked from here: int32 to half in the
    // folding run is then seen as int32 to float and served.
    return CpuLayerAcc::Init(context, param, resource, inputs, outputs);
}

Status CpuCastLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "layer's inputs size must >= 1");
    }
    return CastPairServed(inputs[0], outputs[0]) ? Status() : CastPairRefused();
}

Status CpuCastLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "layer's inputs size must >= 1");
    }
    Blob* input  = inputs[0];
    Blob* output = outputs[0];
    // With equal counts, the output's count also bounds the reads from the input.
    RETURN_ON_NEQ(CheckSameCount("CpuCastLayerAcc", input, output), KRN_OK);
    const int64_t count = ElementCount(output);
    const DataType from = input->GetBlobDesc().data_type;
    const DataType to   = output->GetBlobDesc().data_type;
    const bool words    = CastsWords(from, to);
    if ((from == to && ElementBytes(output) > 0) || words) {
        CopyUnlessShared(input, output, count * ElementBytes(output));
    } else if (from == DATA_TYPE_FLOAT && to == DATA_TYPE_INT32) {
        Convert<float, int32_t>(input, output, count, TruncateToInt);
    } else if (from == DATA_TYPE_INT32 && to == DATA_TYPE_FLOAT) {
        // Integers beyond 2^24 may round: 16777217 becomes 16777216.
        Convert<int32_t, float>(input, output, count, [](int32_t v) { return static_cast<float>(v); });
    } else if (from == DATA_TYPE_FLOAT && to == DATA_TYPE_INT8) {
        // Values outside int8 wrap instead of saturating: 300.7 truncates to 300 (0x12c), whose
        // low byte 0x2c is 44.
        Convert<float, int8_t>(input, output, count,
                               [](float v) { return static_cast<int8_t>(TruncateToInt(v) & 0xff); });
    } else if (from == DATA_TYPE_INT8 && to == DATA_TYPE_FLOAT) {
        Convert<int8_t, float>(input, output, count, [](int8_t v) { return static_cast<float>(v); });
    } else if (from == DATA_TYPE_INT8 && to == DATA_TYPE_INT32) {
        Convert<int8_t, int32_t>(input, output, count, [](int8_t v) { return static_cast<int32_t>(v); });
    } else if (from == DATA_TYPE_INT32 && to == DATA_TYPE_INT8) {
        // The low byte is taken as signed: 200 becomes -56 and 256 becomes 0.
        Convert<int32_t, int8_t>(input, output, count, [](int32_t v) { return static_cast<int8_t>(v & 0xff); });
    } else {
        return CastPairRefused();
    }
    if (narrowed_to_ != DATA_TYPE_FLOAT) {
        NarrowFloats(output, count, narrowed_to_);
    }
    return Status();
}

REGISTER_CPU_ACC(CpuCastLayerAcc, LAYER_CAST);

}  // namespace krni
