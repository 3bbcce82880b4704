/*
 * Pads 4-D blobs by copying whole elements, with a constant fill, a mirror or a repeated edge.
 * Reshape refuses channel pads in the last two modes early, and Forward checks record, types and
 * geometry before it picks a routine by pad_type. Elements are handled as words of their byte
 * width, so one template serves several data types and the fill travels as raw bits. CheckPadKind,
 * PadMovesDataType and PadFillBits have external linkage because the PadV2 kind uses them too.
 */
#include "krn/device/cpu/acc/cpu_pad_layer_acc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/interpreter/layer_param/pad_layer_param.h"
#include "krn/layer/pad_rule.h"
#include "krn/utils/blob_data_utils.h"

namespace krni {

namespace {

// PadMovesDataType accepts this type next to float and int32, and PadFillBits sends it down the
// same 4-byte path.
constexpr DataType kDataType6 = static_cast<DataType>(6);

// One status for every mismatch between pads, input dims and output dims that Forward finds.
Status PadsDoNotFit() {
    LOGE("Error: CpuPadLayerAcc pads do not fit the input\n");
    return Status(KRNERR_PARAM_ERR, "Error: CpuPadLayerAcc pads do not fit the input");
}

// The planes of the mirror and edge routines are whole channels: a channel
// pad in those modes is another computation (the Metal kernels mirror
// channels).
bool PadsChannelsByPlanes(const PadLayerParam& param) {
    // The size test guards the reads of entries 4 and 5. Constant mode is exempt because ConstPad
    // shifts the channel index as it does rows and columns.
    return param.pad_type != kPadConstant && param.pads.size() >= 6 && (param.pads[4] != 0 || param.pads[5] != 0);
}

}  // namespace

// Used by both pad kinds in ComputesDataType and, through CheckPadKind, in Forward, so a type
// added here also needs a fill in PadFillBits and a width the dispatch handles.
bool PadMovesDataType(DataType type) {
    return type == DATA_TYPE_FLOAT || type == DATA_TYPE_INT32 || type == kDataType6 || type == DATA_TYPE_INT64;
}

// Carries the fill independently of its type, so that the copy templates need only the element
// width. An int64 fill of 2.7 becomes 2, and -1 becomes 64 set bits.
uint64_t PadFillBits(float value, DataType type) {
    if (type == DATA_TYPE_INT64) {
        const int64_t whole = PadFillWhole<int64_t>(value);
        uint64_t bits;
        std::memcpy(&bits, &whole, sizeof(bits));
        return bits;
    }
    // PadFillWord returns the element's bit pattern in a float, so the bits are copied out with
    // memcpy; a numeric conversion would change them. A float fill of 1.0 gives 0x3F800000,
    // widened with zeros, and the cast to a 4-byte Word takes these low bytes back.
    const float word = PadFillWord(value, type);
    uint32_t bits;
    std::memcpy(&bits, &word, sizeof(bits));
    return bits;
}

bool CpuPadLayerAcc::ComputesDataType(DataType data_type) {
    return PadMovesDataType(data_type);
}

// modes is an exclusive upper bound on pad_type: the Pad kind passes 3 and PadV2 passes 2. status
// is written only on failure, so callers test the returned pointer. That pointer is the caller's
// own param, cast, and must not be freed.
PadLayerParam* CheckPadKind(const char* name, LayerParam* layer_param, const std::vector<Blob*>& inputs,
                            const std::vector<Blob*>& outputs, int modes, Status* status) {
    auto* param = dynamic_cast<PadLayerParam*>(layer_param);
    if (!param || inputs.empty() || outputs.empty()) {
        LOGE("Error: layer param is nil\n");
        *status = Status(KRNERR_PARAM_ERR, "Error: layer param is nil");
        return nullptr;
    }
    const DataType type = outputs[0]->GetBlobDesc().data_type;
    if (!PadMovesDataType(type) || inputs[0]->GetBlobDesc().data_type != type) {
        LOGE("Error: %s layer acc dont support datatype: %d\n", name, type);
        *status = Status(KRNERR_MODEL_ERR, std::string("Error: ") + name + " layer acc dont support datatype");
        return nullptr;
    }
    if (param->pad_type < 0 || param->pad_type >= modes) {
        LOGE("Error: %s layer param is not supported: type:%d\n", name, param->pad_type);
        *status = Status(KRNERR_PARAM_ERR, std::string("Error: ") + name + " layer param is not supported");
        return nullptr;
    }
    return param;
}

namespace {

// Visits the output in memory order and maps each position back to the input by subtracting the
// begin pads. With width 3 and w_begin 2, columns 0 and 1 map to -2 and -1 and get the fill,
// columns 2 to 4 copy inputs 0 to 2, and later ones get the fill again. End pads are not read, as
// the output extents already contain them.
template <typename Word>
void ConstPad(const void* input, void* output, int batch, int input_channels, int input_height, int input_width,
              int output_channels, int output_height, int output_width, const PadLayerParam& param,
              uint64_t fill_bits) {
    const int w_begin = param.pads[0], h_begin = param.pads[2], c_begin = param.pads[4];
    const Word fill = static_cast<Word>(fill_bits);
    const Word* in  = static_cast<const Word*>(input);
    Word* out       = static_cast<Word*>(output);
    for (int n = 0; n < batch; ++n) {
        for (int c = 0; c < output_channels; ++c) {
            const int ic = c - c_begin;
            for (int h = 0; h < output_height; ++h) {
                const int ih = h - h_begin;
                for (int w = 0; w < output_width; ++w) {
                    const int iw = w - w_begin;
                    const bool inside = ic >= 0 && ic < input_channels && ih >= 0 && ih < input_height && iw >= 0 &&
                                        iw < input_width;
                    *out++ = inside ? in[((static_cast<long>(n) * input_channels + ic) * input_height + ih) *
                                             input_width + iw]
                                    : fill;
                }
            }
        }
    }
}

// Builds each plane in two passes: input rows are first placed and widened to full output rows,
// then whole output rows are copied above and below. The second pass reads what the first wrote,
// so the order matters, and it also fills the corners. A pad must be smaller than the extent it
// mirrors, or the reads leave the row or plane; Forward checks this beforehand.
template <typename Word>
void ReflectPad(const void* input, void* output, int input_height, int input_width, int output_height,
                int output_width, int planes, const PadLayerParam& param) {
    const int w_begin = param.pads[0], w_end = param.pads[1], h_begin = param.pads[2], h_end = param.pads[3];
    const Word* in         = static_cast<const Word*>(input);
    Word* out              = static_cast<Word*>(output);
    const size_t row_bytes = sizeof(Word) * output_width;
    for (int p = 0; p < planes; ++p) {
        const Word* plane_in = in + static_cast<long>(p) * input_height * input_width;
        Word* plane_out      = out + static_cast<long>(p) * output_height * output_width;
        for (int r = 0; r < input_height; ++r) {
            const Word* row = plane_in + static_cast<long>(r) * input_width;
            Word* target    = plane_out + static_cast<long>(h_begin + r) * output_width;
            // The edge element itself is not repeated: a row a b c d with w_begin 2 starts c b a b
            // c d.
            for (int k = 0; k < w_begin; ++k) target[k] = row[w_begin - k];
            std::memcpy(target + w_begin, row, sizeof(Word) * input_width);
            // Starts at the last element but one, so a b c d with w_end 2 ends in c b.
            for (int k = 0; k < w_end; ++k) target[w_begin + input_width + k] = row[input_width - 2 - k];
        }
        // Row h_begin is the mirror line. With h_begin 2, row 0 copies row 4 and row 1 copies row
        // 3, which hold input rows 2 and 1.
        for (int j = 0; j < h_begin; ++j) {
            std::memcpy(plane_out + static_cast<long>(j) * output_width,
                        plane_out + static_cast<long>(2 * h_begin - j) * output_width, row_bytes);
        }
        // Mirrors about the last input row: with h_begin 2 and input_height 4, row 6 copies row 4
        // and row 7 copies row 3.
        for (int j = 0; j < h_end; ++j) {
            std::memcpy(plane_out + static_cast<long>(h_begin + input_height + j) * output_width,
                        plane_out + static_cast<long>(h_begin + input_height - 2 - j) * output_width, row_bytes);
        }
    }
}

// Clamps each output position to the nearest input position. With width 3 and w_begin 2, columns 0
// to 2 read input 0, column 3 reads 1, and columns from 4 on read 2. An extent of 0 would clamp to
// -1, which is why Forward refuses empty planes in this mode.
template <typename Word>
void EdgePad(const void* input, void* output, int input_height, int input_width, int output_height, int output_width,
             int planes, const PadLayerParam& param) {
    const int w_begin = param.pads[0], h_begin = param.pads[2];
    const Word* in    = static_cast<const Word*>(input);
    Word* out         = static_cast<Word*>(output);
    for (int p = 0; p < planes; ++p) {
        const Word* plane_in = in + static_cast<long>(p) * input_height * input_width;
        for (int h = 0; h < output_height; ++h) {
            const int ih    = std::min(std::max(h - h_begin, 0), input_height - 1);
            const Word* row = plane_in + static_cast<long>(ih) * input_width;
            for (int w = 0; w < output_width; ++w) {
                *out++ = row[std::min(std::max(w - w_begin, 0), input_width - 1)];
            }
        }
    }
}

}  // namespace

Status CpuPadLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The folding run of another device's instance only learns the shapes of
    // a pad it does not compute; that device pads.
    auto* param = dynamic_cast<PadLayerParam*>(param_);
    // A missing param passes here and is reported by Forward, which also repeats the channel check
    // whatever the runtime mode.
    if (!param || !PadsChannelsByPlanes(*param) || runtime_mode_ != RUNTIME_MODE_NORMAL) {
        return Status();
    }
    return CpuDeviceRefusal("Pad", param->name,
                            std::string("pads channels by ") +
                                (param->pad_type == kPadReflect ? "mirroring" : "repeating edges"));
}

Status CpuPadLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    Status status;
    PadLayerParam* param = CheckPadKind("CpuPadLayerAcc", param_, inputs, outputs, 3, &status);
    if (!param) {
        return status;
    }
    const int mode = param->pad_type;
    const DimsVector& in_dims  = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    // The routines index four dims and the first six pads directly, so both sizes are settled
    // before anything is read from them.
    if (in_dims.size() != 4 || out_dims.size() != 4 || param->pads.size() < 6 || ElementCount(inputs[0]) < 0 ||
        ElementCount(outputs[0]) < 0) {
        return PadsDoNotFit();
    }
    const std::vector<int>& pads = param->pads;
    const int n = in_dims[0], c = in_dims[1], h = in_dims[2], w = in_dims[3];
    const int oc = out_dims[1], oh = out_dims[2], ow = out_dims[3];
    // The sums are made in 64 bits so that large pads cannot wrap round to a matching extent. A
    // height of 5 with pads 1 and 1 must meet an output height of 7.
    if (out_dims[0] != n || int64_t(c) + pads[4] + pads[5] != oc || int64_t(h) + pads[2] + pads[3] != oh ||
        int64_t(w) + pads[0] + pads[1] != ow) {
        return PadsDoNotFit();
    }
    // Mirror and edge modes read whole planes: no channel pads, every pad
    // non-negative, and a mirror no wider than the extent allows; the shape
    // step and Reshape refused the rest when the instance was made.
    if (!PadRefusal(*param, in_dims).empty() || PadsChannelsByPlanes(*param) || (mode != 0 && (h < 1 || w < 1))) {
        return PadsDoNotFit();
    }
    const void* in = BlobData<void>(inputs[0]);
    void* out      = BlobData<void>(outputs[0]);
    // The fill as an element of the output's type holds it.
    const uint64_t fill = PadFillBits(param->value, outputs[0]->GetBlobDesc().data_type);
    // The lambda's argument serves only for its type, which selects the template instance; its
    // value is not used.
    DispatchByWidth(ElementBytes(outputs[0]), [&](auto word) {
        using Word = decltype(word);
        if (mode == 0) {
            ConstPad<Word>(in, out, n, c, h, w, oc, oh, ow, *param, fill);
        } else if (mode == 1) {
            // Channel pads are zero in this mode, so oc equals c and n * oc counts the planes of
            // input and output alike.
            ReflectPad<Word>(in, out, h, w, oh, ow, n * oc, *param);
        } else {
            EdgePad<Word>(in, out, h, w, oh, ow, n * oc, *param);
        }
    });
    return Status();
}

REGISTER_CPU_ACC(CpuPadLayerAcc, LAYER_PAD);

}  // namespace krni
