/*
 * Convolves each channel with its own kernel, one block of four channels at a time. DoForward
 * picks the element type and calls ExecGeneral, which splits every output plane into an inner
 * rectangle, done by one region kernel call, and four border strips, done pixel by pixel over the
 * taps DepthwiseTapRange leaves inside the input. The post function then runs over the finished
 * plane. Both routes read the weights in the layout allocateBufferWeight packed, so that has to
 * come first.
 */
#include "krn/device/arm/acc/convolution/arm_conv_layer_depthwise.h"

#include <algorithm>
#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/compute/compute.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/utils/data_format_converter.h"

namespace krni {

ArmConvLayerDepthwise::~ArmConvLayerDepthwise() = default;

bool ArmConvLayerDepthwise::isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs,
                                       const std::vector<Blob*>& outputs) {
    if (!param || inputs.empty() || outputs.empty()) {
        return false;
    }
    // Testing the output as well turns away channel multipliers, such as group 8 with 8 inputs and
    // 16 outputs. ExecGeneral relies on this: it steps through input and output with one block
    // count.
    return param->group == ArmConvDim(inputs[0], 1) && param->group == ArmConvDim(outputs[0], 1);
}

Status ArmConvLayerDepthwise::allocateBufferWeight(const std::vector<Blob*>& inputs,
                                                   const std::vector<Blob*>& outputs) {
    ArmConvShape s;
    const float* filter = nullptr;
    RETURN_ON_NEQ(FilterToPack(inputs, outputs, &s, &filter), KRN_OK);
    if (!filter) {
        return Status();
    }
    RawBuffer buffer;
    // Rounded up to whole blocks: 6 channels of a 3x3 kernel take 8 * 9 = 72 values, 18 of them in
    // padding lanes.
    RETURN_ON_NEQ(ArmConvZeroBuffer((s.oc + 3) / 4 * 4 * s.kh * s.kw, &buffer), KRN_OK);
    RETURN_ON_NEQ(DataFormatConverter::ConvertFromNCHWToNCHW4Float(const_cast<float*>(filter), buffer.data<float>(), 1,
                                                                   static_cast<int>(s.oc), static_cast<int>(s.kh),
                                                                   static_cast<int>(s.kw), false),
                  KRN_OK);
    // Assigned only once the conversion has succeeded, so after a failure the member is still
    // empty and a later Init packs again.
    buffer_weight_ = buffer;
    return Status();
}

bool ArmConvLayerDepthwise::KeepsPadLanesZero() const {
    return true;
}

Status ArmConvLayerDepthwise::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return ArmConvByDataType(inputs[0], [&](auto* type) {
        return ExecGeneral<std::remove_pointer_t<decltype(type)>>(inputs, outputs);
    });
}

namespace {

// First kernel tap (inclusive) and last (exclusive) whose input coordinate
// start + tap * dilation lies in [0, size).
void DepthwiseTapRange(long start, long dilation, long size, long kernel, long* first, long* end) {
    *first = start >= 0 ? 0 : (dilation - 1 - start) / dilation;
    // Both bounds are divisions rounded up. With start -1, dilation 2, size 5 and kernel 3, first
    // is 2 / 2 = 1, room is 7 and end is 3, so taps 1 and 2 read coordinates 1 and 3.
    const long room = size - start + dilation - 1;
    *end = room <= 0 ? 0 : std::min(kernel, room / dilation);
}

}  // namespace

template <typename T>
Status ArmConvLayerDepthwise::ExecGeneral(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    ConvLayerParam* param = conv_param();
    if (!param) {
        return ArmConvParamNil();
    }
    const ArmConvShape s = ArmConvShape::Of(param, inputs, outputs);
    const long batch = ArmConvDim(outputs[0], 0);
    const long ih = kernel_param_->input_height, iw = kernel_param_->input_width;
    const long oh = kernel_param_->output_height, ow = kernel_param_->output_width;
    const long c4 = (s.oc + 3) / 4;
    const long dx_step = s.dw * 4, dy_step = s.dh * iw * 4;

    // Inner rectangle [l, r) x [t, b): every window complete.
    const long l = std::min(ow, s.pl <= 0 ? 0 : (s.pl + s.sw - 1) / s.sw);
    const long t = std::min(oh, s.pt <= 0 ? 0 : (s.pt + s.sh - 1) / s.sh);
    // Input 8 wide, kernel 3, stride 2, left pad 1, output 4 wide: l is 1, and r stays 4 because
    // the last window ends at 3 * 2 - 1 + 3 = 8. Neither bound drops below l or t, so the strips
    // and the rectangle never overlap.
    long r = ow, b = oh;
    while (r > l && (r - 1) * s.sw - s.pl + s.kw * s.dw > iw) --r;
    while (b > t && (b - 1) * s.sh - s.pt + s.kh * s.dh > ih) --b;

    const T* input = ArmConvData<T>(inputs[0]);
    T* output = ArmConvData<T>(outputs[0]);
    const float* weights = buffer_weight_.data<float>();
    const float* bias = buffer_bias_.data<float>();
    auto region = (s.kw == 3 && s.kh == 3) ? DepthwiseConv3x3<T> : DepthwiseConv<T>;

    for (long n = 0; n < batch; ++n) {
        for (long z = 0; z < c4; ++z) {
            const T* src = input + (n * c4 + z) * ih * iw * 4;
            T* dst = output + (n * c4 + z) * oh * ow * 4;
            const float* weight = weights + z * s.kh * s.kw * 4;
            auto border = [&](long y_begin, long y_end, long x_begin, long x_end) {
                for (long y = y_begin; y < y_end; ++y) {
                    const long sy0 = y * s.sh - s.pt;
                    long fy0, fy1;
                    DepthwiseTapRange(sy0, s.dh, ih, s.kh, &fy0, &fy1);
                    for (long x = x_begin; x < x_end; ++x) {
                        const long sx0 = x * s.sw - s.pl;
                        long fx0, fx1;
                        DepthwiseTapRange(sx0, s.dw, iw, s.kw, &fx0, &fx1);
                        T* d = dst + (y * ow + x) * 4;
                        // The pixel still has to be written when no tap hits the input, since the
                        // post function adds the bias to what is there.
                        if (fy1 <= fy0 || fx1 <= fx0) {
                            ArmConvZero(d, 4);
                            continue;
                        }
                        // Source and weight both start at the first tap inside the input, which
                        // keeps them paired. The weight row step stays the full kernel width even
                        // when the clipped window is narrower.
                        DepthwiseUnit(d, src + ((sy0 + s.dh * fy0) * iw + sx0 + s.dw * fx0) * 4,
                                      weight + (fy0 * s.kw + fx0) * 4, fx1 - fx0, fy1 - fy0, s.kw * 4, dx_step,
                                      dy_step);
                    }
                }
            };
            border(0, t, 0, ow);
            border(b, oh, 0, ow);
            border(t, b, 0, l);
            border(t, b, r, ow);
            // Also keeps the source offset from going negative: l and t may be capped at the
            // output size before the padding is passed, and then the rectangle is empty.
            if (l < r && t < b) {
                region(dst + (t * ow + l) * 4, src + ((t * s.sh - s.pt) * iw + l * s.sw - s.pl) * 4, weight, r - l,
                       s.sw * 4, s.kw, s.kh, dx_step, dy_step, b - t, s.sh * iw * 4, ow * 4);
            }
            // Bias and activation while the block's plane is still in the cache.
            if (post_func_) {
                post_func_(dst, bias + 4 * z, oh * ow, 1);
            }
        }
    }
    return Status();
}

// The stride-1 class calls ExecGeneral from another source file, where the template body is not
// visible, so both element types are instantiated here.
template Status ArmConvLayerDepthwise::ExecGeneral<float>(const std::vector<Blob*>&, const std::vector<Blob*>&);
template Status ArmConvLayerDepthwise::ExecGeneral<bfp16_struct>(const std::vector<Blob*>&,
                                                                 const std::vector<Blob*>&);

}  // namespace krni
