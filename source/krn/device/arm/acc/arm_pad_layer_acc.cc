/*
 * Pads 4-D tensors in the packed NC4HW4 layout with a constant, by reflection or by repeating the
 * edge, and supplies the helpers that the PadV2 acceleration shares. Reshape and DoForward both
 * turn the layer record into a PadContext through ContextOf; Reshape only tests it with
 * ArmPadServes, while DoForward hands it to ArmPadRun. ArmPadRun checks layout and sizes, picks
 * the PadUtils routine by pad type and, after a constant fill, clears the unused lanes. Elements
 * travel through float pointers whatever their type, so callers must first test them with
 * ArmPadTypeSupported.
 */
#include "krn/device/arm/acc/arm_pad_layer_acc.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/arm_acc_utils.h"
#include "krn/interpreter/layer_param/pad_layer_param.h"
#include "krn/layer/pad_rule.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/data_type_utils.h"

namespace krni {

namespace {

constexpr DataType kPadDataType6 = static_cast<DataType>(6);

Status PadsInvalid() {
    LOGE("Arm PadV2 pads are invalid\n");
    return Status(KRNERR_PARAM_UNSUPPORTED, "Arm PadV2 pads are invalid");
}

// The output must be exactly the input grown by the pads: the routines size
// their loops from both, so any other output would be over- or under-run.
bool PadOutputFits(const PadUtils::PadContext& c) {
    // The sum starts from a 64-bit value, so large dims and pads cannot wrap an int into an
    // accidental match. A width of 8 with pads 1 and 2 must meet an output width of 11.
    const auto grown = [](int in, int begin, int end) { return int64_t{in} + begin + end; };
    return c.output_batch == grown(c.input_batch, c.pad_batch_begin, c.pad_batch_end) &&
           c.output_channel == grown(c.input_channel, c.pad_channel_begin, c.pad_channel_end) &&
           c.output_depth == grown(c.input_depth, c.pad_depth_begin, c.pad_depth_end) &&
           c.output_height == grown(c.input_height, c.pad_top, c.pad_bottom) &&
           c.output_width == grown(c.input_width, c.pad_left, c.pad_right);
}

// Constant padding fills whole blocks with the value; the layout keeps the
// lanes past the last channel at 0, which later channel-wise kernels rely on.
void ClearPadLanes(float* output, const PadUtils::PadContext& c) {
    // With 6 output channels, used is 2: the second block carries channels 4 and 5 in lanes 0 and
    // 1, and lanes 2 and 3 are cleared.
    const int used = c.output_channel % 4;
    if (used == 0) {
        return;
    }
    const long blocks = (c.output_channel + 3) / 4;
    const long plane = static_cast<long>(c.output_height) * c.output_width;
    for (long n = 0; n < c.output_batch; ++n) {
        // Start of the last channel block of batch n. With 2 blocks per batch that is block 1 for
        // n = 0 and block 3 for n = 1, each plane * 4 elements long.
        float* block = output + ((n + 1) * blocks - 1) * plane * 4;
        for (long p = 0; p < plane; ++p) {
            std::fill(block + p * 4 + used, block + p * 4 + 4, 0.0f);
        }
    }
}

}  // namespace

Status ArmPadRefused(const char* kind, const PadLayerParam& param, const std::string& what) {
    return ArmKernelRefusal(kind, param.name, what);
}

// Reads inputs[0] and outputs[0] unguarded, so callers must have ruled out empty lists, as both
// Reshape methods do. Types are tested before the context, so a layer failing on both is reported
// by its type.
Status ArmPadServes(const char* kind, const PadLayerParam& param, const std::vector<Blob*>& inputs,
                    const std::vector<Blob*>& outputs, const PadUtils::PadContext& context) {
    for (Blob* blob : {inputs[0], outputs[0]}) {
        const DataType type = blob->GetBlobDesc().data_type;
        if (!ArmPadTypeSupported(type)) {
            const std::string name = DataTypeUtils::GetDataTypeString(type);
            return ArmPadRefused(kind, param, "pads " + (name.empty() ? "data type " + std::to_string(type) : name) +
                                                  " data");
        }
    }
    if (const char* reason = PadUtils::Refusal(context)) {
        return ArmPadRefused(kind, param, reason);
    }
    return Status();
}

// Bfloat16 is not in the list: its elements are 2 bytes wide and would not fit copies made in
// 4-byte words.
bool ArmPadTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_INT32 || data_type == kPadDataType6;
}

std::vector<DataFormat> ArmPadFormats(DataType data_type, int dims_size, std::vector<DataFormat> base_formats) {
    if (dims_size == 4 && ArmPadTypeSupported(data_type)) {
        return {DATA_FORMAT_NC4HW4};
    }
    return base_formats;
}

Status ArmPadRun(Blob* input, Blob* output, const PadUtils::PadContext& context) {
    if (input->GetBlobDesc().data_format != DATA_FORMAT_NC4HW4 ||
        output->GetBlobDesc().data_format != DATA_FORMAT_NC4HW4) {
        LOGE("Arm pad needs NC4HW4 blobs\n");
        return Status(KRNERR_DEVICE_DATA_FORMAT, "Arm pad needs NC4HW4 blobs");
    }
    const DimsVector& in_dims = input->GetBlobDesc().dims;
    const DimsVector& out_dims = output->GetBlobDesc().dims;
    // For an input of another rank this test is skipped, and the status of the PadUtils routine
    // decides.
    if (in_dims.size() == 4 && (out_dims.size() != 4 || !PadOutputFits(context))) {
        return PadsInvalid();
    }
    float* in = BlobData<float>(input);
    float* out = BlobData<float>(output);
    if (context.type == 1) {
        return PadUtils::ReflectPadV2(in, out, in_dims, out_dims, context);
    }
    if (context.type == 2) {
        return PadUtils::EdgePadV2(in, out, in_dims, out_dims, context);
    }
    // The fill as an element of the output's type holds it.
    PadUtils::PadContext filled = context;
    // The routine stores the fill through a float pointer, so an unconverted 1.0 would read back
    // from an int32 output as 1065353216. Changing a copy leaves the caller's context as it was.
    filled.value = PadFillWord(context.value, output->GetBlobDesc().data_type);
    RETURN_ON_NEQ(PadUtils::ConstPadV2(in, out, in_dims, out_dims, filled), KRN_OK);
    ClearPadLanes(out, context);
    return Status();
}

ArmPadLayerAcc::~ArmPadLayerAcc() = default;

std::vector<DataFormat> ArmPadLayerAcc::SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) {
    return ArmPadFormats(data_type, dims_size, ArmLayerAcc::SupportDataFormat(data_type, dims_size, blob_type));
}

// Indexes four dims and six pads without checking, so both callers test the counts first. Batch
// pads and depth are not set here and keep the defaults of PadContext.
PadUtils::PadContext ArmPadLayerAcc::ContextOf(const PadLayerParam& param, const DimsVector& in_dims,
                                               const DimsVector& out_dims) {
    PadUtils::PadContext c;
    c.input_batch = in_dims[0];
    c.input_channel = in_dims[1];
    c.input_channel_r4 = (in_dims[1] + 3) / 4 * 4;
    c.input_height = in_dims[2];
    c.input_width = in_dims[3];
    c.output_batch = out_dims[0];
    c.output_channel = out_dims[1];
    c.output_channel_r4 = (out_dims[1] + 3) / 4 * 4;
    c.output_height = out_dims[2];
    c.output_width = out_dims[3];
    // The record lists width first and channels last. Pads {1, 2, 3, 4, 0, 0} on an 8 x 8 plane
    // give a height of 8 + 3 + 4 = 15 and a width of 8 + 1 + 2 = 11.
    c.pad_channel_begin = param.pads[4];
    c.pad_channel_end = param.pads[5];
    c.pad_top = param.pads[2];
    c.pad_bottom = param.pads[3];
    c.pad_left = param.pads[0];
    c.pad_right = param.pads[1];
    c.type = param.pad_type;
    c.value = param.value;
    return c;
}

Status ArmPadLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmLayerAcc::Reshape(inputs, outputs), KRN_OK);
    auto* param = dynamic_cast<PadLayerParam*>(param_);
    // DoForward names a missing record or blob.
    if (!param || inputs.empty() || outputs.empty()) {
        return Status();
    }
    const DimsVector& in_dims = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    // The layer refuses other ranks and shorter lists first.
    if (in_dims.size() != 4 || out_dims.size() != 4 || param->pads.size() != 6) {
        return ArmPadRefused("Pad", *param, "pads by " + std::to_string(param->pads.size()) + " amounts over " +
                                                std::to_string(in_dims.size()) + " dims");
    }
    return ArmPadServes("Pad", *param, inputs, outputs, ContextOf(*param, in_dims, out_dims));
}

// Tests both ranks and the pad count before calling ContextOf, which indexes by them. The pad type
// must be tested before ArmPadRun, which treats whatever is neither 1 nor 2 as a constant fill.
Status ArmPadLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<PadLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    const DimsVector& in_dims = inputs[0]->GetBlobDesc().dims;
    if (in_dims.size() != 4) {
        LOGE("Error: ArmPadLayerAcc only support 4 dims input, but now dims size is %lu/n\n",
             static_cast<unsigned long>(in_dims.size()));
        return Status(KRNERR_MODEL_ERR, "Error: ArmPadLayerAcc only support 4 dims input");
    }
    if (param->pads.size() != 6) {
        LOGE("Error: ArmPadLayerAcc layer acc does not support pas size %lu\n",
             static_cast<unsigned long>(param->pads.size()));
        return Status(KRNERR_MODEL_ERR, "Error: ArmPadV2LayerAcc layer acc does not support");
    }
    const DataType out_type = outputs[0]->GetBlobDesc().data_type;
    const DataType in_type = inputs[0]->GetBlobDesc().data_type;
    if (!ArmPadTypeSupported(out_type) || !ArmPadTypeSupported(in_type)) {
        LOGE("Error: ArmPadLayerAcc layer acc does not support datatype: %d\n",
             static_cast<int>(ArmPadTypeSupported(out_type) ? in_type : out_type));
        return Status(KRNERR_MODEL_ERR, "Error: ArmPadLayerAcc does not support datatype");
    }
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    if (out_dims.size() != 4) {
        return PadsInvalid();
    }
    const PadUtils::PadContext c = ContextOf(*param, in_dims, out_dims);
    if (c.type < 0 || c.type > 2) {
        LOGE("Error: ArmPadLayerAcc does not support pad type:%d\n", c.type);
        return Status(KRNERR_PARAM_ERR, "Error: ArmPadV2LayerAcc does not support pad type");
    }
    return ArmPadRun(inputs[0], outputs[0], c);
}

REGISTER_ARM_ACC(ArmPadLayerAcc, LAYER_PAD);
REGISTER_ARM_LAYOUT(LAYER_PAD, DATA_FORMAT_NC4HW4);

// Adds int32 to what the base accepts; Reshape and DoForward still put both blobs through
// ArmPadTypeSupported.
bool ArmPadLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_INT32 || ArmLayerAcc::DataTypeSupported(data_type);
}

}  // namespace krni
