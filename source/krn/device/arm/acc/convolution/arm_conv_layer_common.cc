/*
 * Runs a convolution of any kernel, stride, dilation and group count, and supplies the weight,
 * bias, workspace and activation steps that derived classes such as ArmConvLayer3x3 and
 * ArmConvLayerC3 build on. Init packs weights and bias once and picks a post function by data type
 * and activation. DoForward then follows panels_, set while packing: float layers with group 1 go
 * through ExecPanels, which pads a whole image and fuses the bias into the kernel, and the rest
 * through Exec, which builds a small window per tile and leaves bias and activation to PostExec.
 */
#include "krn/device/arm/acc/convolution/arm_conv_layer_common.h"

#include <algorithm>
#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/compute/compute.h"
#include "krn/device/arm/acc/compute/gemm_function.h"
#include "krn/device/arm/acc/convolution/arm_conv_utils.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace krni {

namespace {

// Gives typed post functions the one signature that post_func_ can hold. F is a template argument,
// so each instance is a plain function pointer with no captured state. The void pointer must
// address elements of type T, which holds as long as PostExec runs with the data type seen in
// Init.
template <typename T, void (*F)(T*, const float*, long, long)>
void PostAs(void* dst, const float* bias, long area, long oc4) {
    F(static_cast<T*>(dst), bias, area, oc4);
}

template <typename T>
ArmConvLayerCommon::PostFunc ChoosePost(int activation_type, bool fast_swish) {
    switch (activation_type) {
        case 256:
            return fast_swish ? PostAs<T, PostAddBiasSwish<T, float, true>>
                              : PostAs<T, PostAddBiasSwish<T, float, false>>;
        case 1:
            return PostAs<T, PostAddBiasRelu<T>>;
        case 2:
            return PostAs<T, PostAddBiasRelu6<T>>;
        default:
            // Activation types not listed above get the bias and no activation.
            return PostAs<T, PostAddBias<T>>;
    }
}

}  // namespace

ArmConvLayerCommon::~ArmConvLayerCommon() = default;

bool ArmConvLayerCommon::isPrefered(ConvLayerParam*, const std::vector<Blob*>&, const std::vector<Blob*>&) {
    return true;
}

ConvLayerParam* ArmConvLayerCommon::conv_param() const {
    return dynamic_cast<ConvLayerParam*>(param_);
}

// Scratch memory only: each forward asks again and writes what it reads, so nothing may be
// expected to survive from one call to the next. A missing context and a null answer end in the
// same error.
Status ArmConvLayerCommon::SharedWorkspace(size_t bytes, void** out) {
    *out = context_ ? context_->GetSharedWorkSpace(bytes) : nullptr;
    if (!*out) {
        LOGE("arm workspace allocation failed\n");
        return Status(KRNERR_INST_ERR, "arm workspace allocation failed");
    }
    return Status();
}

Status ArmConvLayerCommon::Init(Context* context, LayerParam* param, LayerResource* resource,
                                const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Has to come first, since the allocation steps below read param_ and resource_ through the
    // members.
    RETURN_ON_NEQ(ArmLayerAcc::Init(context, param, resource, inputs, outputs), KRN_OK);
    // A virtual call: a derived class packs its own weight layout here, while the bias and the
    // post function stay common.
    RETURN_ON_NEQ(allocateBufferWeight(inputs, outputs), KRN_OK);
    RETURN_ON_NEQ(allocateBufferBias(inputs, outputs), KRN_OK);
    // These pointers borrow from buffers owned by this object, so they must be set again whenever
    // either buffer is replaced.
    kernel_param_->weights = buffer_weight_.data<float>();
    kernel_param_->bias = buffer_bias_.data<float>();
    ConvLayerParam* conv = conv_param();
    if (!conv) {
        return ArmConvParamNil();
    }
    // SwishAfterBias repeats this precision rule for the paths that fuse the bias; the two have to
    // stay in step.
    const bool fast_swish = !(context_ && context_->GetPrecision() == PRECISION_HIGH);
    const DataType data_type = inputs[0]->GetBlobDesc().data_type;
    // Stays null for other data types, which turns PostExec into a no-op.
    post_func_ = nullptr;
    if (data_type == DATA_TYPE_FLOAT) {
        post_func_ = ChoosePost<float>(conv->activation_type, fast_swish);
    } else if (data_type == DATA_TYPE_BFP16) {
        post_func_ = ChoosePost<bfp16_struct>(conv->activation_type, fast_swish);
    }
    return Status();
}

Status ArmConvLayerCommon::FilterToPack(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                        ArmConvShape* shape, const float** filter) {
    auto* param = conv_param();
    auto* resource = dynamic_cast<ConvLayerResource*>(resource_);
    if (!param || !resource) {
        return ArmConvParamNil();
    }
    *filter = nullptr;
    // Existing weights are kept on a repeated Init. Callers see KRN_OK with a null filter and must
    // return without touching shape, which is not written on this path.
    if (buffer_weight_.GetBytesSize() > 0) {
        return Status();
    }
    *shape = ArmConvShape::Of(param, inputs, outputs);
    // The count uses input channels per group: 32 output channels, 16 input channels, group 2 and
    // a 3x3 kernel need 32 * 8 * 9 = 2304 weights.
    return ArmConvFloatFilter(resource, shape->oc * shape->icg * shape->kh * shape->kw, filter);
}

Status ArmConvLayerCommon::allocateBufferWeight(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    ArmConvShape s;
    const float* filter = nullptr;
    RETURN_ON_NEQ(FilterToPack(inputs, outputs, &s, &filter), KRN_OK);
    if (!filter) {
        return Status();
    }
    // One 4x4 tile of 16 floats per tap for each pair of output and input blocks, group after
    // group. Exec steps through the groups with the same product.
    const long floats = s.kw * s.kh * s.group * s.ocg4 * s.icg4 * 16;
    RawBuffer buffer;
    RETURN_ON_NEQ(ArmConvZeroBuffer(floats, &buffer), KRN_OK);
    ConvertWeightsFromGOIHWToGOIHW16(filter, buffer.data<float>(), s.group, s.ic, s.oc, s.kh, s.kw);
    // Assigned only after packing, because a non-empty buffer_weight_ is what FilterToPack takes
    // as done. From here panels_ must describe the layout held: false for this one, true once the
    // panels replace it.
    buffer_weight_ = buffer;
    panels_ = false;
    if (s.group == 1 && inputs[0]->GetBlobDesc().data_type == DATA_TYPE_FLOAT) {
        const long rows = s.icg4 * s.kh * s.kw;
        RawBuffer panels;
        // The block count is rounded up to a multiple of 4: with ocg4 5 and rows 36, 8 * 36 * 16 =
        // 4608 floats are reserved, where the plain layout takes 2880.
        RETURN_ON_NEQ(ArmConvZeroBuffer((s.ocg4 + 3) / 4 * 4 * rows * 16, &panels), KRN_OK);
        PackGemmPanels(buffer.data<float>(), panels.data<float>(), rows, s.ocg4);
        buffer_weight_ = panels;
        panels_ = true;
    }
    return Status();
}

Status ArmConvLayerCommon::allocateBufferBias(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = conv_param();
    auto* resource = dynamic_cast<ConvLayerResource*>(resource_);
    if (!param || !resource) {
        return ArmConvParamNil();
    }
    if (buffer_bias_.GetBytesSize() > 0) {
        return Status();
    }
    const long oc = ArmConvShape::Of(param, inputs, outputs).oc;
    RawBuffer buffer;
    // Made even when the layer has no bias, so the kernels and post functions can add it
    // unconditionally. With 30 output channels it holds 32 floats, and the two unused lanes add
    // zero.
    RETURN_ON_NEQ(ArmConvZeroBuffer((oc + 3) / 4 * 4, &buffer), KRN_OK);
    if (param->has_bias) {
        // A half bias beside a float filter is widened like everything else.
        RawBuffer bias = ConvertHalfHandle(resource->bias_handle);
        if (bias.GetDataType() == DATA_TYPE_FLOAT) {
            // A bias shorter than the channel count leaves the remaining channels at zero, and a
            // longer one is cut off.
            const long count = std::min<long>(oc, bias.GetBytesSize() / static_cast<long>(sizeof(float)));
            if (count > 0) {
                std::memcpy(buffer.data<float>(), bias.data<float>(), count * sizeof(float));
            }
        }
    }
    buffer_bias_ = buffer;
    return Status();
}

Status ArmConvLayerCommon::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (panels_) {
        const DataType data_type = inputs[0]->GetBlobDesc().data_type;
        if (data_type == DATA_TYPE_FLOAT) {
            return ExecPanels(inputs, outputs);
        }
        // Exec would read panel-ordered weights as 4x4 tiles, so a data type that changed to
        // bfloat16 after Init is refused.
        if (data_type == DATA_TYPE_BFP16) {
            return Status(KRNERR_LAYER_ERR, "convolution weights packed for another data type");
        }
    }
    // The lambda's pointer argument only carries the element type; its value is not used.
    return ArmConvByDataType(inputs[0], [&](auto* type) {
        return Exec<std::remove_pointer_t<decltype(type)>>(inputs, outputs);
    });
}

template <typename T>
void ArmConvLayerCommon::PostExec(const std::vector<Blob*>& outputs) {
    const long batch = ArmConvDim(outputs[0], 0);
    if (!post_func_ || batch <= 0) {
        return;
    }
    T* out = ArmConvData<T>(outputs[0]);
    const long oc4 = kernel_param_->output_channel_r4 / 4;
    const long area = kernel_param_->output_height * kernel_param_->output_width;
    const float* bias = buffer_bias_.data<float>();
    for (long n = 0; n < batch; ++n) {
        for (long z = 0; z < oc4; ++z) {
            // One block per call because the bias restarts with each batch entry: block z takes
            // bias values 4z to 4z + 3 in every image.
            post_func_(out + (n * oc4 + z) * 4 * area, bias + 4 * z, area, 1);
        }
    }
}

void ArmConvLayerCommon::SwishAfterBias(float* out, long area, long blocks) {
    ConvLayerParam* param = conv_param();
    if (!param || param->activation_type != 256) {
        return;
    }
    if (context_ && context_->GetPrecision() == PRECISION_HIGH) {
        // The bias argument is null because the values already include it.
        PostAddBiasSwish<float, float, false>(out, nullptr, area, blocks);
    } else {
        PostAddBiasSwish<float, float, true>(out, nullptr, area, blocks);
    }
}

// The template body lives in this source file, while derived classes in other files call it;
// without these instantiations their calls would not link.
template void ArmConvLayerCommon::PostExec<float>(const std::vector<Blob*>& outputs);
template void ArmConvLayerCommon::PostExec<bfp16_struct>(const std::vector<Blob*>& outputs);

// Float with group 1 only, since the weights must be in panel order. The input is padded once per
// image into a plane, and every output pixel reads that plane through the same table of tap
// offsets, from a different start.
Status ArmConvLayerCommon::ExecPanels(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    ConvLayerParam* param = conv_param();
    if (!param) {
        return ArmConvParamNil();
    }
    const ArmConvShape s = ArmConvShape::Of(param, inputs, outputs);
    const long ih = kernel_param_->input_height, iw = kernel_param_->input_width;
    const long oh = kernel_param_->output_height, ow = kernel_param_->output_width;
    const long ic4 = (s.ic + 3) / 4, oc4 = (s.oc + 3) / 4;
    const long batch = ArmConvDim(outputs[0], 0);
    if (oh <= 0 || ow <= 0 || batch <= 0) {
        return Status();
    }
    // The plane every window reads: padded column x is input column x - pl,
    // padded row y input row y - pt (zero outside the input; negative pads
    // crop).
    const long pw = (ow - 1) * s.sw + (s.kw - 1) * s.dw + 1, ph = (oh - 1) * s.sh + (s.kh - 1) * s.dh + 1;
    const long rows = ic4 * s.kh * s.kw;
    void* workspace = nullptr;
    // The offsets come first: a whole number of longs keeps the float plane after them aligned.
    RETURN_ON_NEQ(SharedWorkspace(rows * sizeof(long) + static_cast<size_t>(ic4 * ph * pw * 4) * sizeof(float) + 64,
                                  &workspace),
                  KRN_OK);
    long* offsets = static_cast<long*>(workspace);
    float* plane = reinterpret_cast<float*>(offsets + rows);
    for (long b = 0; b < ic4; ++b) {
        for (long fy = 0; fy < s.kh; ++fy) {
            for (long fx = 0; fx < s.kw; ++fx) {
                // Distance in floats from a window's first pixel to one tap. With a 3x3 kernel,
                // dilation 1 and a 10 by 10 plane, b 1, fy 2, fx 1 fills entry 16 with ((10 + 2) *
                // 10 + 1) * 4 = 484. The nesting order has to match the rows of the packed
                // weights.
                offsets[(b * s.kh + fy) * s.kw + fx] = ((b * ph + fy * s.dh) * pw + fx * s.dw) * 4;
            }
        }
    }
    // Plane columns that have an input pixel. With pl 1, iw 8 and pw 10 they are 1 to 8; with pl
    // -2 they start at 0, which reads input column 2. The clamps keep the copy length from going
    // negative when the pads cover the plane.
    const long x_begin = std::min(pw, std::max<long>(0, s.pl)), x_end = std::max(x_begin, std::min(pw, iw + s.pl));
    const int act = param->activation_type;
    const float* input = ArmConvData<float>(inputs[0]);
    float* output = ArmConvData<float>(outputs[0]);
    const float* bias = buffer_bias_.data<float>();
    for (long n = 0; n < batch; ++n) {
        for (long b = 0; b < ic4; ++b) {
            const float* src = input + (n * ic4 + b) * ih * iw * 4;
            for (long y = 0; y < ph; ++y) {
                float* row = plane + (b * ph + y) * pw * 4;
                const long sy = y - s.pt;
                if (sy < 0 || sy >= ih) {
                    ArmConvZero(row, pw * 4);
                    continue;
                }
                ArmConvZero(row, x_begin * 4);
                std::memcpy(row + x_begin * 4, src + (sy * iw + x_begin - s.pl) * 4,
                            (x_end - x_begin) * 4 * sizeof(float));
                ArmConvZero(row + x_end * 4, (pw - x_end) * 4);
            }
        }
        float* out = output + n * oc4 * oh * ow * 4;
        for (long oy = 0; oy < oh; ++oy) {
            // Moving one output row down shifts the start by sh plane rows, and one column right
            // by sw pixels, so the offsets need no change. The kernel adds the bias and applies
            // only activations 1 and 2.
            GemmFloatPanels(out + oy * ow * 4, oh * ow * 4, plane + oy * s.sh * pw * 4, offsets, rows, s.sw * 4,
                            buffer_weight_.data<float>(), bias, oc4, ow, act == 1 || act == 2 ? act : 0);
        }
        SwishAfterBias(out, oh * ow, oc4);
    }
    return Status();
}

template <typename T>
Status ArmConvLayerCommon::Exec(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    ConvLayerParam* param = conv_param();
    if (!param) {
        return ArmConvParamNil();
    }
    const ArmConvShape s = ArmConvShape::Of(param, inputs, outputs);
    const long ih = kernel_param_->input_height, iw = kernel_param_->input_width;
    const long oh = kernel_param_->output_height, ow = kernel_param_->output_width;
    const long ic4 = (s.ic + 3) / 4, oc4 = kernel_param_->output_channel_r4 / 4;
    const long batch = ArmConvDim(outputs[0], 0);
    // The widest window a tile of 8 output columns can read.
    const long max_span = 7 * s.sw + s.dw * (s.kw - 1) + 1;
    void* workspace = nullptr;
    // Sized with ic4, which is at least the icg4 blocks a group uses, so one window serves every
    // group and tile width.
    RETURN_ON_NEQ(SharedWorkspace(static_cast<size_t>(4 * ic4 * s.kh * max_span) * sizeof(T), &workspace), KRN_OK);
    T* window = static_cast<T*>(workspace);

    // Such a group does not start on a block boundary: with 6 channels in 2 groups, the second
    // group begins at channel 3, inside the first block. Its channels must be moved into blocks of
    // their own before the kernel can read them.
    const bool regroup_in = s.group != 1 && s.icg % 4 != 0;
    const bool regroup_out = s.group != 1 && s.ocg % 4 != 0;
    const long in_plane = ih * iw, out_plane = oh * ow;
    std::vector<T> packed_in, plain, packed_out;
    if (regroup_in) {
        packed_in.resize(4 * s.icg4 * in_plane * s.group);
        plain.resize(std::max<long>(4 * s.icg4 * in_plane * s.group, s.ic * in_plane));
    }
    if (regroup_out) {
        packed_out.resize(4 * s.ocg4 * out_plane * s.group);
        // One planar buffer serves both directions, the input before the groups run and the output
        // after them, so it takes the larger size.
        plain.resize(std::max<long>(static_cast<long>(plain.size()), s.oc * out_plane));
    }
    const float* weights = buffer_weight_.data<float>();
    const T* input = ArmConvData<T>(inputs[0]);
    T* output = ArmConvData<T>(outputs[0]);

    for (long n = 0; n < batch; ++n) {
        const T* in_n = input + n * ic4 * 4 * in_plane;
        T* out_n = output + n * oc4 * 4 * out_plane;
        if (regroup_in) {
            UnpackC4<T, T>(plain.data(), in_n, in_plane, s.ic);
            for (long g = 0; g < s.group; ++g) {
                PackC4<T, T>(packed_in.data() + g * s.icg4 * 4 * in_plane, plain.data() + g * s.icg * in_plane,
                             in_plane, s.icg);
            }
            in_n = packed_in.data();
        }
        T* out_base = regroup_out ? packed_out.data() : out_n;
        for (long g = 0; g < s.group; ++g) {
            const T* in_g = in_n + g * s.icg4 * 4 * in_plane;
            T* out_g = out_base + g * s.ocg4 * 4 * out_plane;
            const float* weight_g = weights + g * s.ocg4 * s.icg4 * s.kh * s.kw * 16;
            for (long x_tile = 0; x_tile < ow; x_tile += 8) {
                const long width = std::min<long>(8, ow - x_tile);
                // Input column under the tile's first tap, negative inside the left pad. With pl
                // 1, sw 1, kw 3 and iw 20, the first tile has x0 -1 and span 10, so 9 columns are
                // copied from input column 0 to window column 1; the second has x0 7 and copies
                // columns 7 to 16.
                const long x0 = x_tile * s.sw - s.pl;
                const long span = s.dw * (s.kw - 1) + s.sw * (width - 1) + 1;
                const long left = std::max<long>(0, -x0);
                const long copy_begin = std::max<long>(x0, 0);
                const long copy_end = std::min<long>(x0 + span, iw);
                const long copy = copy_end > copy_begin ? (copy_end - copy_begin) * 4 : 0;
                // Rows are packed at this tile's own span, not max_span. The copy below and the
                // steps given to ConvCommonBlocks use the same span and must change together.
                const long window_elems = s.icg4 * s.kh * span * 4;
                for (long oy = 0; oy < oh; ++oy) {
                    // The window still holds the previous row's pixels, and whatever the copy does
                    // not cover has to read as padding.
                    ArmConvZero(window, window_elems);
                    const long y0 = oy * s.sh - s.pt;
                    // Both bounds round up, so only taps on real input rows are copied. With pt 1,
                    // dh 1, kh 3 and ih 8, output row 0 has y0 -1 and copies taps 1 and 2, and
                    // output row 7 has y0 6 and copies taps 0 and 1. If the kernel lies wholly
                    // outside, the range is empty.
                    const long ky_begin = std::max<long>(0, (s.dh - 1 - y0) / s.dh);
                    const long ky_end = std::min<long>(s.kh, (s.dh - 1 - y0 + ih) / s.dh);
                    if (copy > 0) {
                        for (long b = 0; b < s.icg4; ++b) {
                            for (long ky = ky_begin; ky < ky_end; ++ky) {
                                const T* src = in_g + b * 4 * in_plane + ((y0 + s.dh * ky) * iw + copy_begin) * 4;
                                std::memcpy(window + ((b * s.kh + ky) * span + left) * 4, src, copy * sizeof(T));
                            }
                        }
                    }
                    ConvCommonBlocks<T>(out_g + (oy * ow + x_tile) * 4, 4 * out_plane, window, weight_g,
                                        s.icg4 * s.kh * s.kw * 16, s.ocg4, width, 4 * s.sw, s.icg4, 4 * s.kh * span,
                                        s.kw, s.kh, 4 * s.dw, 4 * span);
                }
            }
        }
        if (regroup_out) {
            for (long g = 0; g < s.group; ++g) {
                UnpackC4<T, T>(plain.data() + g * s.ocg * out_plane, packed_out.data() + g * s.ocg4 * 4 * out_plane,
                               out_plane, s.ocg);
            }
            // Packing all channels together closes the gaps between groups and restores the block
            // order that the output blob uses.
            PackC4<T, T>(out_n, plain.data(), out_plane, s.oc);
        }
    }
    // Runs after the regrouping because the bias follows the final channel order. With 6 output
    // channels in 2 groups, block 1 of packed_out starts at channel 3, but bias + 4 belongs to
    // channel 4.
    PostExec<T>(outputs);
    return Status();
}

}  // namespace krni
