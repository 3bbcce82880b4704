/*
 * Resizes the height and width of a four-dimensional tensor by nearest, bilinear or bicubic
 * sampling. InferRuntimeOutputShape can read scales or sizes from extra inputs, store them in the
 * param record and derive the output dims. Forward then samples plane by plane, using the ratio of
 * the input and output dims rather than the stored scales. Sampling is done in float: int8 input
 * is expanded into a scratch buffer, sampled into a second one and quantised again. The linear and
 * cubic modes compute their indices and weights per axis beforehand and reuse them for every
 * plane.
 */
#include "krn/device/cpu/acc/cpu_upsample_layer_acc.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/device/cpu/acc/cpu_conv_acc_utils.h"
#include "krn/interpreter/layer_param/upsample_layer_param.h"
#include "krn/layer/layer_constant_utils.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {

namespace {

// Source index pair and weight of the far one along one axis, per output index.
struct LinearTap {
    int i0, i1;
    float f;
};

// Maps output indices to source coordinates. For in = 2 and out = 4 without corner alignment, the
// coordinates are 0 (raised from -0.25), 0.25, 0.75 and 1.25; with alignment they are 0, 1/3, 2/3
// and 1.
std::vector<LinearTap> LinearTaps(int in, int out, bool align_corners) {
    std::vector<LinearTap> taps(out);
    float scale = 0.0f;
    // A single output keeps scale 0 and so reads sample 0. The test also avoids dividing by out -
    // 1 = 0.
    if (out > 1) scale = align_corners ? static_cast<float>(in - 1) / (out - 1) : static_cast<float>(in) / out;
    for (int o = 0; o < out; ++o) {
        const float s = align_corners ? o * scale : std::max((o + 0.5f) * scale - 0.5f, 0.0f);
        const int i0  = std::min(static_cast<int>(std::floor(s)), in - 1);
        // At the last sample both indices are the same, so a fraction such as the 0.25 left from
        // coordinate 1.25 blends that sample with itself.
        taps[o]       = {i0, i0 < in - 1 ? i0 + 1 : i0, s - i0};
    }
    return taps;
}

// Four clamped source indices and their cubic weights per output index.
struct CubicTap {
    int i[4];
    float w[4];
};

std::vector<CubicTap> CubicTaps(int in, int out, bool align_corners) {
    std::vector<CubicTap> taps(out);
    float scale = 0.0f;
    if (out > 1) scale = align_corners ? static_cast<float>(in - 1) / (out - 1) : static_cast<float>(in) / out;
    for (int o = 0; o < out; ++o) {
        // Not raised to 0 as in LinearTaps: base may be -1 here, and the four indices are clamped
        // one by one below.
        const float s    = align_corners ? o * scale : (o + 0.5f) * scale - 0.5f;
        const float base = std::floor(s);
        const float t = s - base, u = 1.0f - t;
        CubicTap& tap = taps[o];
        // Cubic convolution weights with coefficient -0.75, for samples at distances t + 1, t, u
        // and u + 1. For t = 0.5 they are -0.09375, 0.59375, 0.59375 and -0.09375.
        tap.w[0]      = ((-0.75f * (t + 1) + 3.75f) * (t + 1) - 6.0f) * (t + 1) + 3.0f;
        tap.w[1]      = (1.25f * t - 2.25f) * t * t + 1.0f;
        tap.w[2]      = (1.25f * u - 2.25f) * u * u + 1.0f;
        // Taken as the remainder so that the weights sum to 1, up to rounding, and a constant
        // plane stays constant.
        tap.w[3]      = 1.0f - tap.w[0] - tap.w[1] - tap.w[2];
        for (int k = 0; k < 4; ++k) {
            // Samples past an edge repeat the edge sample: with in = 4 and base = -1, the indices
            // -2, -1, 0, 1 become 0, 0, 0, 1.
            const float index = std::min(std::max(base - 1 + k, 0.0f), static_cast<float>(in - 1));
            tap.i[k]          = static_cast<int>(index);
        }
    }
    return taps;
}

// Truncates output index times ratio, with no half-pixel shift and no corner alignment. Width 3 to
// 5 has ratio 0.6 and reads columns 0, 0, 1, 1, 2. The limit to the last index guards against
// float rounding past the edge.
void Nearest(const float* in, float* out, int planes, int h, int w, int oh_count, int ow_count) {
    const float sy = static_cast<float>(h) / oh_count, sx = static_cast<float>(w) / ow_count;
    std::vector<int> columns(ow_count);
    for (int ow = 0; ow < ow_count; ++ow) columns[ow] = std::min(static_cast<int>(ow * sx), w - 1);
    for (int p = 0; p < planes; ++p) {
        for (int oh = 0; oh < oh_count; ++oh) {
            const float* row = in + (static_cast<long>(p) * h + std::min(static_cast<int>(oh * sy), h - 1)) * w;
            float* target    = out + (static_cast<long>(p) * oh_count + oh) * ow_count;
            for (int ow = 0; ow < ow_count; ++ow) target[ow] = row[columns[ow]];
        }
    }
}

void Bilinear(const float* in, float* out, int planes, int h, int w, int oh_count, int ow_count, bool align) {
    const std::vector<LinearTap> rows = LinearTaps(h, oh_count, align), cols = LinearTaps(w, ow_count, align);
    for (int p = 0; p < planes; ++p) {
        const float* plane = in + static_cast<long>(p) * h * w;
        for (int oh = 0; oh < oh_count; ++oh) {
            const LinearTap& r = rows[oh];
            const float* y0 = plane + static_cast<long>(r.i0) * w;
            const float* y1 = plane + static_cast<long>(r.i1) * w;
            float* target   = out + (static_cast<long>(p) * oh_count + oh) * ow_count;
            for (int ow = 0; ow < ow_count; ++ow) {
                const LinearTap& c = cols[ow];
                // Blends along the row first, then between rows. Pairs 10, 20 in y0 and 30, 40 in
                // y1 with c.f = 0.25 give 12.5 and 32.5; r.f = 0.5 then gives 22.5.
                target[ow] = (y1[c.i1] * c.f + y1[c.i0] * (1 - c.f)) * r.f +
                             (y0[c.i1] * c.f + y0[c.i0] * (1 - c.f)) * (1 - r.f);
            }
        }
    }
}

// Sums 16 samples per output, four columns in each of four rows. The outer weights can be
// negative, so results may leave the input's range: 0, 1, 1, 0 along one axis at t = 0.5 gives
// 1.1875.
void Bicubic(const float* in, float* out, int planes, int h, int w, int oh_count, int ow_count, bool align) {
    const std::vector<CubicTap> rows = CubicTaps(h, oh_count, align), cols = CubicTaps(w, ow_count, align);
    for (int p = 0; p < planes; ++p) {
        const float* plane = in + static_cast<long>(p) * h * w;
        for (int oh = 0; oh < oh_count; ++oh) {
            const CubicTap& r = rows[oh];
            float* target     = out + (static_cast<long>(p) * oh_count + oh) * ow_count;
            for (int ow = 0; ow < ow_count; ++ow) {
                const CubicTap& c = cols[ow];
                float sum         = 0.0f;
                for (int k = 0; k < 4; ++k) {
                    const float* row = plane + static_cast<long>(r.i[k]) * w;
                    sum += r.w[k] * (c.w[0] * row[c.i[0]] + c.w[1] * row[c.i[1]] + c.w[2] * row[c.i[2]] +
                                     c.w[3] * row[c.i[3]]);
                }
                target[ow] = sum;
            }
        }
    }
}

Status BadRuntimeType() {
    LOGE("Error: Upsample has invalid scales or sizes type\n");
    return Status(KRNERR_PARAM_ERR, "Error: Upsample has invalid scales or sizes type");
}

}  // namespace

CpuUpsampleLayerAcc::~CpuUpsampleLayerAcc() = default;

// Sizes the two float buffers that the int8 path needs; other types return at once. The buffers
// grow but never shrink, so their size can exceed the current element count.
void CpuUpsampleLayerAcc::GrowScratch(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty() || outputs[0]->GetBlobDesc().data_type != DATA_TYPE_INT8) return;
    const size_t in = static_cast<size_t>(BlobElementCount(inputs[0]));
    const size_t out = static_cast<size_t>(BlobElementCount(outputs[0]));
    if (float_input_buffer_.size() < in) float_input_buffer_.resize(in);
    if (float_output_buffer_.size() < out) float_output_buffer_.resize(out);
}

Status CpuUpsampleLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    GrowScratch(inputs, outputs);
    return Status();
}

Status CpuUpsampleLayerAcc::InferRuntimeOutputShape(const std::vector<Blob*>& inputs,
                                                    const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<UpsampleLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    if (inputs.size() < 2 || outputs.empty()) {
        return CpuLayerAcc::InferRuntimeOutputShape(inputs, outputs);
    }
    // Four or more inputs mean sizes in input 3. Otherwise scales come from input 2, or from input
    // 1 when there are just two inputs.
    const bool sizes    = inputs.size() >= 4;
    Blob* source        = sizes ? inputs[3] : inputs[inputs.size() == 2 ? 1 : 2];
    // Limited before the cast, as a larger 64-bit count would not fit in int.
    const int count     = static_cast<int>(std::min<int64_t>(BlobElementCount(source), INT32_MAX));
    const DataType type = source->GetBlobDesc().data_type;
    const bool has_data = source->GetHandle().base != nullptr;
    if (!sizes) {
        if (count <= 1) {
            LOGE("Error: Upsample has invalid scales count:%d\n", count);
            return Status(KRNERR_PARAM_ERR, "Error: Upsample has invalid scales count");
        }
        std::vector<float> scales;
        if (!has_data || !ReadFloats(type, BlobData<char>(source), count, scales)) {
            return BadRuntimeType();
        }
        // The record holds width first, then height, so the last two entries are swapped: {1, 1,
        // 2, 3} is stored as {3, 2}. Entries before those two are not used. Sizes left from an
        // earlier run are cleared so that they cannot compete with the new scales.
        param->scales = {scales[count - 1], scales[count - 2]};
        param->sizes.clear();
    } else {
        if (count < 2) {
            LOGE("Error: Upsample has invalid sizes count:%d\n", count);
            return Status(KRNERR_PARAM_ERR, "Error: Upsample has invalid sizes count");
        }
        std::vector<int> sizes;
        if (!has_data || !ReadInts(type, BlobData<char>(source), count, sizes)) {
            return BadRuntimeType();
        }
        // The same order as for scales: {1, 3, 20, 30} is stored as {30, 20}.
        param->sizes = {sizes[count - 1], sizes[count - 2]};
    }
    Status status;
    DimsVector dims = DimsFunctionUtils::Upsample(inputs[0]->GetBlobDesc().dims, param->scales, param->sizes,
                                                  param->mode, &status);
    RETURN_ON_NEQ(status, KRN_OK);
    // Empty dims are refused separately, since the status can be OK while no shape was found.
    if (dims.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: Upsample has invalid input or output dims");
    }
    outputs[0]->GetBlobDesc().dims = dims;
    return Status();
}

Status CpuUpsampleLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<UpsampleLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_MODEL_ERR, "Error: UpsampleLayerParam is nil");
    }
    const DataType type = outputs[0]->GetBlobDesc().data_type;
    if (inputs[0]->GetBlobDesc().data_type != type || (type != DATA_TYPE_FLOAT && type != DATA_TYPE_INT8)) {
        return UnsupportedDataType("CpuUpsampleLayerAcc", outputs);
    }
    const DimsVector& in_dims  = inputs[0]->GetBlobDesc().dims;
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    // Batch and channels must agree because the samplers pair planes one to one. Refusing empty
    // blobs keeps the divisions by output dims and the limits at in - 1 valid.
    if (in_dims.size() != 4 || out_dims.size() != 4 || in_dims[0] != out_dims[0] || in_dims[1] != out_dims[1] ||
        BlobElementCount(inputs[0]) == 0 || BlobElementCount(outputs[0]) == 0) {
        return Status(KRNERR_PARAM_ERR, "Error: Upsample has invalid input or output dims");
    }
    // 1 is nearest, 2 bilinear and 3 bicubic. The check precedes the equal-size copy, so an
    // unknown mode fails even when nothing would be resized.
    if (param->mode < 1 || param->mode > 3) {
        LOGE("Error: Upsample dont support resize type\n");
        return Status(KRNERR_MODEL_ERR, "Error: Upsample dont support resize type");
    }
    const bool int8 = type == DATA_TYPE_INT8;
    Int8ChannelScales in_channels, out_channels;
    ChannelList<float> in_scales, out_scales;
    if (int8) {
        RETURN_ON_NEQ(BlobChannelScales(inputs[0], &in_channels), KRN_OK);
        RETURN_ON_NEQ(BlobChannelScales(outputs[0], &out_channels), KRN_OK);
        in_scales  = ListOf(in_channels.scale);
        out_scales = ListOf(out_channels.scale);
        // Repeated here for dims that have grown since Reshape. It must come before the data()
        // calls below, because a resize can move the buffers.
        GrowScratch(inputs, outputs);
        NaiveDequant(BlobData<int8_t>(inputs[0]), in_scales.data, in_scales.count, float_input_buffer_.data(),
                     in_dims);
    }
    const float* in = int8 ? float_input_buffer_.data() : BlobData<float>(inputs[0]);
    float* out      = int8 ? float_output_buffer_.data() : BlobData<float>(outputs[0]);
    // Batch and channels fold into one plane count: dims {2, 3, 8, 8} give 6 planes of 8 by 8.
    const int planes = in_dims[0] * in_dims[1], h = in_dims[2], w = in_dims[3];
    const int oh = out_dims[2], ow = out_dims[3];
    const bool align = AlignsCorners(*param);
    // At its input's plane every mode reads each output's own sample: a copy,
    // as on every device, so that a NaN beside it (under a tap of weight 0)
    // does not reach it.
    if (h == oh && w == ow) {
        std::copy(in, in + static_cast<long>(planes) * h * w, out);
    } else if (param->mode == 1) {
        Nearest(in, out, planes, h, w, oh, ow);
    } else if (param->mode == 2) {
        Bilinear(in, out, planes, h, w, oh, ow, align);
    } else {
        Bicubic(in, out, planes, h, w, oh, ow, align);
    }
    if (int8) {
        // out still points at the scratch buffer here. The equal-size copy passes through this
        // step as well, so int8 values are converted when the input and output scales differ.
        NaiveQuant(out, out_scales.data, out_scales.count, BlobData<int8_t>(outputs[0]), out_dims);
    }
    return Status();
}

REGISTER_CPU_ACC(CpuUpsampleLayerAcc, LAYER_UPSAMPLE);

}  // namespace krni
