/*
 * Pads NC4HW4 blobs from a record that gives a begin and an end amount for each dim, reusing the
 * checks and the runner of the Pad acceleration. ContextOf maps the record and the blob dims to
 * the PadContext that both entry points need. Reshape accepts four dims only and refuses through
 * ArmPadRefused or ArmPadServes. DoForward admits ranks 2 to 5, checks the record, element types
 * and pad type itself, and then leaves the work to ArmPadRun.
 */
#include "krn/device/arm/acc/arm_padv2_layer_acc.h"

#include <string>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/arm_pad_layer_acc.h"
#include "krn/interpreter/layer_param/pad_layer_param.h"

namespace krni {

namespace {

// Dims 0 and 1 are batch and channel; the rest are height (rank 3), height
// and width (rank 4) or depth, height and width (rank 5). Missing sizes stay 1.
void FillPadV2Sizes(const DimsVector& dims, int* batch, int* channel, int* depth, int* height, int* width) {
    // The first two dims are read unconditionally, so the rank must be at least 2; at rank 2
    // nothing else is written.
    const size_t rank = dims.size();
    *batch = dims[0];
    *channel = dims[1];
    if (rank == 3) {
        *height = dims[2];
    } else if (rank == 4) {
        *height = dims[2];
        *width = dims[3];
    } else if (rank == 5) {
        *depth = dims[2];
        *height = dims[3];
        *width = dims[4];
    }
}

}  // namespace

ArmPadV2LayerAcc::~ArmPadV2LayerAcc() = default;

std::vector<DataFormat> ArmPadV2LayerAcc::SupportDataFormat(DataType data_type, int dims_size, BlobType blob_type) {
    return ArmPadFormats(data_type, dims_size, ArmLayerAcc::SupportDataFormat(data_type, dims_size, blob_type));
}

// Needs 2 * rank pads and equal input and output ranks from 2 to 5, which both callers establish
// before the call.
PadUtils::PadContext ArmPadV2LayerAcc::ContextOf(const PadLayerParam& param, const DimsVector& in_dims,
                                                 const DimsVector& out_dims) {
    PadUtils::PadContext c;
    FillPadV2Sizes(in_dims, &c.input_batch, &c.input_channel, &c.input_depth, &c.input_height, &c.input_width);
    FillPadV2Sizes(out_dims, &c.output_batch, &c.output_channel, &c.output_depth, &c.output_height, &c.output_width);
    c.input_channel_r4 = (c.input_channel + 3) / 4 * 4;
    c.output_channel_r4 = (c.output_channel + 3) / 4 * 4;
    const std::vector<int>& pads = param.pads;
    // End amounts start at index r, so dim k pairs pads[k] with pads[r + k]. For rank 4, pads {0,
    // 0, 1, 2, 0, 0, 3, 4} give top 1, left 2, bottom 3 and right 4.
    const size_t r = in_dims.size();
    c.pad_batch_begin = pads[0];
    c.pad_batch_end = pads[r];
    c.pad_channel_begin = pads[1];
    c.pad_channel_end = pads[r + 1];
    if (r == 3 || r == 4) {
        c.pad_top = pads[2];
        c.pad_bottom = pads[r + 2];
    }
    if (r == 4) {
        c.pad_left = pads[3];
        c.pad_right = pads[r + 3];
    }
    // In rank 5 a depth dim comes before height, which moves height and width one place along; the
    // literal 7, 8 and 9 are r + 2, r + 3 and r + 4.
    if (r == 5) {
        c.pad_depth_begin = pads[2];
        c.pad_depth_end = pads[7];
        c.pad_top = pads[3];
        c.pad_bottom = pads[8];
        c.pad_left = pads[4];
        c.pad_right = pads[9];
    }
    c.type = param.pad_type;
    c.value = param.value;
    return c;
}

Status ArmPadV2LayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmLayerAcc::Reshape(inputs, outputs), KRN_OK);
    auto* param = dynamic_cast<PadLayerParam*>(param_);
    // DoForward names a missing record or blob.
    if (!param || inputs.empty() || outputs.empty()) {
        return Status();
    }
    const DimsVector& in_dims = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    // The routines pad 4-D blobs, by a begin and an end amount for each dim.
    if (in_dims.size() != 4 || out_dims.size() != 4) {
        return ArmPadRefused("PadV2", *param, "pads an input of " + std::to_string(in_dims.size()) + " dims");
    }
    // Halving turns the count of amounts into dims for the message: 6 amounts read as "pads 3 of 4
    // dims".
    if (param->pads.size() != 8) {
        return ArmPadRefused("PadV2", *param, "pads " + std::to_string(param->pads.size() / 2) + " of 4 dims");
    }
    return ArmPadServes("PadV2", *param, inputs, outputs, ContextOf(*param, in_dims, out_dims));
}

Status ArmPadV2LayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<PadLayerParam*>(param_);
    if (!param) {
        LOGE("Error: layer param is nil\n");
        return Status(KRNERR_PARAM_ERR, "Error: layer param is nil");
    }
    const DimsVector& in_dims = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    const size_t rank = in_dims.size();
    // The bounds protect ContextOf: FillPadV2Sizes reads at least two dims, and the input's rank
    // alone decides how the pads are split.
    if (rank < 2 || rank > 5 || out_dims.size() != rank) {
        LOGE("Error: ArmPadV2LayerAcc layer acc does not support input dims size %lu\n",
             static_cast<unsigned long>(rank));
        return Status(KRNERR_MODEL_ERR, "Error: ArmPadV2LayerAcc layer acc does not support;");
    }
    // Any other length would pair begin and end amounts of different dims
    // while the layer's output shape counts every amount.
    if (param->pads.size() != 2 * rank) {
        LOGE("Error: ArmPadV2LayerAcc layer acc does not support pas size %lu\n",
             static_cast<unsigned long>(param->pads.size()));
        return Status(KRNERR_MODEL_ERR, "Error: ArmPadV2LayerAcc layer acc does not support");
    }
    const PadUtils::PadContext c = ContextOf(*param, in_dims, out_dims);
    const DataType out_type = outputs[0]->GetBlobDesc().data_type;
    const DataType in_type = inputs[0]->GetBlobDesc().data_type;
    if (!ArmPadTypeSupported(out_type) || !ArmPadTypeSupported(in_type)) {
        LOGE("Error: ArmPadV2LayerAcc does not support datatype: %d\n",
             static_cast<int>(ArmPadTypeSupported(out_type) ? in_type : out_type));
        return Status(KRNERR_MODEL_ERR, "Error: ArmPadV2LayerAcc does not support datatype");
    }
    // ArmPadRun would take any type other than 1 or 2 for a constant fill, so other values have to
    // stop here.
    if (c.type < 0 || c.type > 2) {
        LOGE("Error: ArmPadV2LayerAcc does not support pad type: type:%d\n", c.type);
        return Status(KRNERR_PARAM_ERR, "Error: ArmPadV2LayerAcc layer param does not support pad type");
    }
    // For ranks other than 4 ArmPadRun skips its size comparison and leaves the verdict to the
    // PadUtils routine.
    return ArmPadRun(inputs[0], outputs[0], c);
}

REGISTER_ARM_ACC(ArmPadV2LayerAcc, LAYER_PADV2);
REGISTER_ARM_LAYOUT(LAYER_PADV2, DATA_FORMAT_NC4HW4);

// int32 passes here on top of the base's types; DoForward then tests both blobs with
// ArmPadTypeSupported.
bool ArmPadV2LayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_INT32 || ArmLayerAcc::DataTypeSupported(data_type);
}

}  // namespace krni
