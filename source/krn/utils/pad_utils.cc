#include "krn/utils/pad_utils.h"

#include <algorithm>
#include <cstring>

#include "krn/core/macro.h"

namespace krni {

namespace {

constexpr int kLanes = 4;

Status OnlyFourDims() {
    return Status(KRNERR_PARAM_UNSUPPORTED, "Arm PadV2 only support 4 dims");
}

Status InvalidPads() {
    LOGE("Arm PadV2 pads are invalid\n");
    return Status(KRNERR_PARAM_UNSUPPORTED, "Arm PadV2 pads are invalid");
}

// A mirror without the edge adds at most extent - 1 values.
bool MirrorFits(int pad, int extent) {
    return pad == 0 || pad < extent;
}

void FillVectors(float* dst, long vectors, float value) {
    std::fill(dst, dst + vectors * kLanes, value);
}

// One output block plane of constant padding: value rows and columns around
// the input rows that `copy_row(out, h)` writes (input width vectors each).
template <typename CopyRow>
void ConstPadPlane(float* out, const PadUtils::PadContext& c, CopyRow copy_row) {
    const long ow = c.output_width;
    FillVectors(out, c.pad_top * ow, c.value);
    out += c.pad_top * ow * kLanes;
    for (int h = 0; h < c.input_height; ++h) {
        FillVectors(out, c.pad_left, c.value);
        out += c.pad_left * kLanes;
        copy_row(out, h);
        out += static_cast<long>(c.input_width) * kLanes;
        FillVectors(out, c.pad_right, c.value);
        out += c.pad_right * kLanes;
    }
    FillVectors(out, c.pad_bottom * ow, c.value);
}

// Refusal for the context padded by `type` (the routines' own mode).
const char* RefusalOf(const PadUtils::PadContext& c, int type) {
    if (type < 0 || type > 2) {
        return "pads by an unknown type";
    }
    // Batch and depth pads are never applied: output batch n reads input
    // batch n, so any such pad would walk past the input.
    if (c.pad_batch_begin != 0 || c.pad_batch_end != 0) {
        return "pads the batch";
    }
    if (c.pad_depth_begin != 0 || c.pad_depth_end != 0) {
        return "pads the depth";
    }
    for (int pad : {c.pad_channel_begin, c.pad_channel_end, c.pad_top, c.pad_bottom, c.pad_left, c.pad_right}) {
        if (pad < 0) {
            return "crops (a negative pad)";
        }
    }
    if (type == 0) {
        return nullptr;
    }
    // Input and output blocks go in step in the plane modes.
    if (c.pad_channel_begin != 0 || c.pad_channel_end != 0) {
        return type == 1 ? "pads channels by mirroring" : "pads channels by repeating edges";
    }
    if (type == 1 && !(MirrorFits(c.pad_top, c.input_height) && MirrorFits(c.pad_bottom, c.input_height) &&
                         MirrorFits(c.pad_left, c.input_width) && MirrorFits(c.pad_right, c.input_width))) {
        return "mirrors farther than its input reaches";
    }
    return nullptr;
}

}  // namespace

const char* PadUtils::Refusal(const PadContext& context) {
    return RefusalOf(context, context.type);
}

Status PadUtils::ConstPadV2(float* input, float* output, DimsVector input_dims, DimsVector output_dims,
                            PadContext context) {
    if (input_dims.size() != 4) {
        LOGE("Arm PadV2(const type) only support 4 dims\n");
        return OnlyFourDims();
    }
    const PadContext& c = context;
    if (RefusalOf(c, 0)) {
        return InvalidPads();
    }

    const int iw = c.input_width;
    const long in_plane = static_cast<long>(c.input_height) * iw * kLanes;
    const long out_plane = static_cast<long>(c.output_height) * c.output_width * kLanes;
    const int out_blocks = c.output_channel_r4 / kLanes;
    const int in_blocks = c.input_channel_r4 / kLanes;

    if (c.pad_channel_begin == 0 && c.pad_channel_end == 0) {
        // Whole blocks map one to one; the input's padding lanes are copied as they are.
        const long blocks = static_cast<long>(c.output_batch) * out_blocks;
        for (long b = 0; b < blocks; ++b) {
            const float* in = input + b * in_plane;
            ConstPadPlane(output + b * out_plane, c, [&](float* out, int h) {
                std::memcpy(out, in + static_cast<long>(h) * iw * kLanes, sizeof(float) * iw * kLanes);
            });
        }
        return Status(KRN_OK);
    }

    // Channel padding: each output lane reads input channel (its channel -
    // pad_channel_begin) when that exists; every other lane, the output's
    // padding lanes included, holds the value.
    for (int n = 0; n < c.output_batch; ++n) {
        for (int q = 0; q < out_blocks; ++q) {
            const float* lanes[kLanes];
            for (int l = 0; l < kLanes; ++l) {
                const int out_channel = q * kLanes + l;
                const int in_channel = out_channel - c.pad_channel_begin;
                const bool inside = out_channel < c.output_channel && in_channel >= 0 && in_channel < c.input_channel;
                lanes[l] = inside ? input + (static_cast<long>(n) * in_blocks + in_channel / kLanes) * in_plane +
                                        in_channel % kLanes
                                  : nullptr;
            }
            ConstPadPlane(output + (static_cast<long>(n) * out_blocks + q) * out_plane, c, [&](float* out, int h) {
                for (int w = 0; w < iw; ++w) {
                    const long at = (static_cast<long>(h) * iw + w) * kLanes;
                    for (int l = 0; l < kLanes; ++l) {
                        out[w * kLanes + l] = lanes[l] ? lanes[l][at] : c.value;
                    }
                }
            });
        }
    }
    return Status(KRN_OK);
}

namespace {

// Rows and columns of every block copied into the middle of its output
// plane, the pads filled from the output's own rows and columns: mirrored
// without the edge (reflect) or repeating it (edge).
void FillPlanePads(const float* input, float* output, const PadUtils::PadContext& c, bool edge) {
    const int ih = c.input_height, iw = c.input_width;
    const long in_plane = static_cast<long>(ih) * iw * kLanes;
    const long out_plane = static_cast<long>(c.output_height) * c.output_width * kLanes;
    const long row = static_cast<long>(c.output_width) * kLanes;
    const long blocks = (static_cast<long>(c.output_batch) * c.output_channel_r4 + kLanes - 1) / kLanes;
    const auto left_source = [&](int k) { return edge ? 0 : c.pad_left - k; };
    const auto right_source = [&](int k) { return edge ? iw - 1 : iw - 2 - k; };
    const auto top_source = [&](int k) { return edge ? c.pad_top : 2 * c.pad_top - k; };
    const auto bottom_source = [&](int k) { return edge ? c.pad_top + ih - 1 : c.pad_top + ih - 2 - k; };
    for (long b = 0; b < blocks; ++b) {
        const float* in = input + b * in_plane;
        float* out = output + b * out_plane;
        for (int i = 0; i < ih; ++i) {
            const float* irow = in + static_cast<long>(i) * iw * kLanes;
            float* orow = out + (c.pad_top + i) * row;
            std::memcpy(orow + c.pad_left * kLanes, irow, sizeof(float) * iw * kLanes);
            for (int k = 0; k < c.pad_left; ++k) {
                std::memcpy(orow + k * kLanes, irow + left_source(k) * kLanes, sizeof(float) * kLanes);
            }
            for (int k = 0; k < c.pad_right; ++k) {
                std::memcpy(orow + (c.pad_left + iw + k) * kLanes, irow + right_source(k) * kLanes,
                            sizeof(float) * kLanes);
            }
        }
        for (int k = 0; k < c.pad_top; ++k) {
            std::memcpy(out + k * row, out + top_source(k) * row, sizeof(float) * row);
        }
        for (int k = 0; k < c.pad_bottom; ++k) {
            std::memcpy(out + (c.pad_top + ih + k) * row, out + bottom_source(k) * row, sizeof(float) * row);
        }
    }
}

// The checks of both plane modes (Refusal, and a row and a column for an
// edge to repeat), then the fill.
Status PadPlanes(float* input, float* output, const DimsVector& input_dims, const PadUtils::PadContext& c,
                 bool edge) {
    if (input_dims.size() != 4) {
        LOGE("Arm PadV2(%s type)only support 4 dims\n", edge ? "edge" : "reflect");
        return OnlyFourDims();
    }
    if (RefusalOf(c, edge ? 2 : 1) || (edge && (c.input_height < 1 || c.input_width < 1))) {
        return InvalidPads();
    }
    FillPlanePads(input, output, c, edge);
    return Status(KRN_OK);
}

}  // namespace

Status PadUtils::ReflectPadV2(float* input, float* output, DimsVector input_dims, DimsVector output_dims,
                              PadContext context) {
    return PadPlanes(input, output, input_dims, context, false);
}

Status PadUtils::EdgePadV2(float* input, float* output, DimsVector input_dims, DimsVector output_dims,
                           PadContext context) {
    return PadPlanes(input, output, input_dims, context, true);
}

}  // namespace krni
