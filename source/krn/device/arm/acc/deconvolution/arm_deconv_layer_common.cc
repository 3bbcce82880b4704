/*
 * Computes a transposed convolution by scattering input pixels through packed weights.
 * allocateBufferWeight packs the filter once; DoForward reserves one shared workspace, wraps
 * ExecFloat in bfloat16 conversions where needed and calls PostExec last. ExecFloat takes the
 * groups of each batch in turn: it repacks channels when groups do not fill whole quads, scatters
 * into a cleared column buffer and crops that into the output. DoForward and ExecFloat each build
 * a DeconvPlan from the same blobs, so the bytes reserved and the offsets used agree.
 */
#include "krn/device/arm/acc/deconvolution/arm_deconv_layer_common.h"

#include <algorithm>
#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/compute/compute.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace krni {

namespace {

// Sizes of one forward. The column buffer also covers the whole scatter
// extent of the input, so an output smaller than the kernel's reach cannot
// push the scatter past the workspace.
struct DeconvPlan {
    ArmConvShape s;
    long ih = 0, iw = 0, oh = 0, ow = 0, ic_g4 = 0, oc_g4 = 0, padded_w = 0, padded_h = 0;
    size_t in_all = 0, out_all = 0, scratch = 0, column = 0;

    DeconvPlan(ConvLayerParam* param, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs)
        : s(ArmConvShape::Of(param, inputs, outputs)) {
        ih = ArmConvDim(inputs[0], 2), iw = ArmConvDim(inputs[0], 3);
        oh = ArmConvDim(outputs[0], 2), ow = ArmConvDim(outputs[0], 3);
        ic_g4 = (s.icg + 3) / 4, oc_g4 = (s.ocg + 3) / 4;
        // Columns touched by the uncropped scatter: the last pixel's start plus the dilated
        // kernel. With iw 4, stride 2, kernel 3 and dilation 1 this is 3 * 2 + 2 * 1 + 1 = 9. An
        // output of 7 with a left pad of 1 needs only 8, so padded_w becomes 9.
        const long reach_w = iw > 0 ? (iw - 1) * s.sw + (s.kw - 1) * s.dw + 1 : 0;
        const long reach_h = ih > 0 ? (ih - 1) * s.sh + (s.kh - 1) * s.dh + 1 : 0;
        // The crop reads from the begin pads on; a negative end pad (an output
        // padding) reads zeros past the reach.
        padded_w = std::max(ow + s.pl, reach_w);
        // One row more than the crop or the scatter extent needs.
        padded_h = std::max(oh + s.pt, reach_h) + 1;
        // Sizes are in bytes: a quad of floats takes 16. Batch is left out because ExecFloat
        // handles one batch at a time and reuses the same areas.
        in_all = static_cast<size_t>(ih * iw * ic_g4 * 16 * s.group);
        out_all = static_cast<size_t>(oh * ow * oc_g4 * 16 * s.group);
        // One planar area serves both the input and the output regrouping, since the unpacked
        // input is no longer needed once the groups have been repacked. It therefore takes the
        // larger size, not the sum.
        scratch = std::max(in_all, out_all);
        column = static_cast<size_t>(oc_g4 * padded_w * padded_h * 16);
    }
};

}  // namespace

ArmDeconvLayerCommon::~ArmDeconvLayerCommon() = default;

bool ArmDeconvLayerCommon::isPrefered(ConvLayerParam*, const std::vector<Blob*>&, const std::vector<Blob*>&) {
    return true;
}

Status ArmDeconvLayerCommon::allocateBufferWeight(const std::vector<Blob*>& inputs,
                                                  const std::vector<Blob*>& outputs) {
    ConvLayerParam* param = conv_param();
    auto* resource = dynamic_cast<ConvLayerResource*>(resource_);
    if (!param || !resource || resource->filter_handle.GetBytesSize() == 0) {
        return ArmConvParamNil();
    }
    // Weights already packed are kept, so a repeated call costs nothing and does not read the
    // filter again.
    if (buffer_weight_.GetBytesSize() > 0) {
        return Status();
    }
    const ArmConvShape s = ArmConvShape::Of(param, inputs, outputs);
    const float* filter = nullptr;
    RETURN_ON_NEQ(ArmConvFloatFilter(resource, s.ic * s.ocg * s.kh * s.kw, &filter), KRN_OK);
    RawBuffer buffer;
    const long ic_g4 = (s.icg + 3) / 4, oc_g4 = (s.ocg + 3) / 4;
    // The count is in floats, 16 for each 4x4 block. With 6 input and 3 output channels, one group
    // and a 3x3 kernel, 9 * 2 * 1 * 16 = 288 floats hold 162 filter values; the zero fill covers
    // the lanes that have no channel.
    RETURN_ON_NEQ(ArmConvZeroBuffer(s.kw * s.kh * s.group * ic_g4 * oc_g4 * 16, &buffer), KRN_OK);
    ConvertWeightsFromGIOHWToGOHWI16(filter, buffer.data<float>(), static_cast<int>(s.group), static_cast<int>(s.ic),
                                     static_cast<int>(s.oc), static_cast<int>(s.kh), static_cast<int>(s.kw));
    // Assigned only after packing is done, so an earlier failure leaves buffer_weight_ empty and
    // the size test above does not mistake it for finished work.
    buffer_weight_ = buffer;
    return Status();
}

Status ArmDeconvLayerCommon::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    ConvLayerParam* param = conv_param();
    if (!param) {
        return ArmConvParamNil();
    }
    const DataType data_type = inputs[0]->GetBlobDesc().data_type;
    if (data_type != DATA_TYPE_FLOAT && data_type != DATA_TYPE_BFP16) {
        return ArmDataTypeRefused("Deconvolution", data_type);
    }
    const DeconvPlan plan(param, inputs, outputs);
    const long batch = ArmConvDim(inputs[0], 0);
    // Counts whole quads over all batches, pad lanes included, because the conversion below runs
    // over the complete NC4HW4 blob.
    const size_t in_count = static_cast<size_t>(batch * plan.ih * plan.iw * ((plan.s.ic + 3) / 4) * 4);
    const size_t out_count = static_cast<size_t>(batch * plan.oh * plan.ow * ((plan.s.oc + 3) / 4) * 4);
    const bool bf16 = data_type == DATA_TYPE_BFP16;
    // The float copies of input and output sit at the front of the workspace, and ExecFloat gets
    // the part behind them. The input's data type decides how both blobs are read.
    const size_t convert = bf16 ? (in_count + out_count) * sizeof(float) : 0;
    void* space = nullptr;
    RETURN_ON_NEQ(SharedWorkspace(plan.in_all + plan.out_all + plan.scratch + plan.column + convert, &space), KRN_OK);
    char* workspace = static_cast<char*>(space);
    if (!bf16) {
        RETURN_ON_NEQ(ExecFloat(ArmConvData<float>(inputs[0]), ArmConvData<float>(outputs[0]), inputs, outputs,
                                workspace),
                      KRN_OK);
        PostExec<float>(outputs);
        return Status();
    }
    float* input = reinterpret_cast<float*>(workspace);
    float* output = input + in_count;
    FloatConvert<bfp16_struct, float>(ArmConvData<bfp16_struct>(inputs[0]), input, static_cast<long>(in_count / 4));
    RETURN_ON_NEQ(ExecFloat(input, output, inputs, outputs, workspace + convert), KRN_OK);
    FloatConvert<float, bfp16_struct>(output, ArmConvData<bfp16_struct>(outputs[0]), static_cast<long>(out_count / 4));
    PostExec<bfp16_struct>(outputs);
    return Status();
}

Status ArmDeconvLayerCommon::ExecFloat(const float* input, float* output, const std::vector<Blob*>& inputs,
                                       const std::vector<Blob*>& outputs, char* workspace) {
    const DeconvPlan p(conv_param(), inputs, outputs);
    const ArmConvShape& s = p.s;
    float* group_in_all = reinterpret_cast<float*>(workspace);
    float* group_out_all = reinterpret_cast<float*>(workspace + p.in_all);
    float* plain = reinterpret_cast<float*>(workspace + p.in_all + p.out_all);
    float* column = reinterpret_cast<float*>(workspace + p.in_all + p.out_all + p.scratch);
    // In NC4HW4 a group can be used in place only if it starts on a quad. With 2 groups of 6
    // channels, channels 4 to 7 share a quad across both groups, so the 3 quads of the blob are
    // unpacked and repacked as 2 quads per group. A single group starts at channel 0 and needs
    // none of this.
    const bool regroup_in = s.group != 1 && s.icg % 4 != 0;
    const bool regroup_out = s.group != 1 && s.ocg % 4 != 0;
    const long in_plane = p.ih * p.iw, out_plane = p.oh * p.ow;
    const long batch = ArmConvDim(inputs[0], 0);
    const long weight_per_quad = s.kw * s.kh * p.ic_g4 * 16;
    const float* weights = buffer_weight_.data<float>();

    for (long n = 0; n < batch; ++n) {
        const float* src = input + n * in_plane * ((s.ic + 3) / 4) * 4;
        float* dst = output + n * ((s.oc + 3) / 4) * out_plane * 4;
        if (regroup_in) {
            UnpackC4<float, float>(plain, src, in_plane, s.ic);
            for (long g = 0; g < s.group; ++g) {
                PackC4<float, float>(group_in_all + g * in_plane * p.ic_g4 * 4, plain + g * s.icg * in_plane, in_plane,
                                     s.icg);
            }
        }
        for (long g = 0; g < s.group; ++g) {
            const float* group_in =
                regroup_in ? group_in_all + g * in_plane * p.ic_g4 * 4 : src + g * p.ic_g4 * in_plane * 4;
            float* group_out =
                regroup_out ? group_out_all + g * out_plane * p.oc_g4 * 4 : dst + g * p.oc_g4 * out_plane * 4;
            const float* group_weight = weights + g * p.oc_g4 * weight_per_quad;
            // Neighbouring windows overlap and add up in the column buffer, so what the previous
            // group or batch left there must be cleared first.
            std::memset(column, 0, p.column);
            for (long z = 0; z < p.oc_g4; ++z) {
                float* plane = column + z * p.padded_w * p.padded_h * 4;
                const float* weight = group_weight + z * weight_per_quad;
                for (long y = 0; y < p.ih; ++y) {
                    // Pixels go to the kernel in runs of at most 8; a row of 19 is split into 8, 8
                    // and 3. Runs may overlap in the output because they accumulate.
                    for (long x0 = 0; x0 < p.iw; x0 += 8) {
                        DeconvFloatO4(plane + (y * s.sh * p.padded_w + x0 * s.sw) * 4, group_in + (y * p.iw + x0) * 4,
                                      weight, std::min<long>(p.iw - x0, 8), s.sw * 4, p.ic_g4, in_plane * 4, s.kw, s.kh,
                                      s.dw * 4, p.padded_w * 4 * s.dh);
                    }
                }
                // Cropping skips pt rows and pl columns; whatever was scattered beyond oh and ow
                // is dropped.
                for (long r = 0; r < p.oh; ++r) {
                    std::memcpy(group_out + (z * out_plane + r * p.ow) * 4,
                                plane + ((s.pt + r) * p.padded_w + s.pl) * 4, p.ow * 4 * sizeof(float));
                }
            }
        }
        // Runs after the last group, because a quad of the real output can mix channels of two
        // groups. The groups are unpacked one after another into planar form, then packed again as
        // one run of oc channels.
        if (regroup_out) {
            for (long g = 0; g < s.group; ++g) {
                UnpackC4<float, float>(plain + g * s.ocg * out_plane, group_out_all + g * out_plane * p.oc_g4 * 4,
                                       out_plane, s.ocg);
            }
            PackC4<float, float>(dst, plain, out_plane, s.oc);
        }
    }
    return Status();
}

}  // namespace krni
