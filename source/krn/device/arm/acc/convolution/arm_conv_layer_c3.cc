/*
 * Convolves a three-channel input one output row at a time. The common Init reaches the weight
 * packing here through a virtual call; each forward then copies the input rows under the current
 * output row into a padded scratch window, over which a row kernel slides. The window is rebuilt
 * for each output row, while weights and bias are only read. Float and bfloat16 share the path up
 * to the kernel call and differ in where bias and activation are applied.
 */
#include "krn/device/arm/acc/convolution/arm_conv_layer_c3.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/compute/compute.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace krni {

void GemmSlidewC3(float* dst, const float* src, const float* weight, long width, long src_w_step, long fw, long fh,
                  long dilate_x_step, long dilate_y_step) {
    GemmFloatSlidewC3(dst, src, weight, width, src_w_step, fw, fh, dilate_x_step, dilate_y_step);
}

void GemmSlidewC3(bfp16_struct* dst, const bfp16_struct* src, const float* weight, long width, long src_w_step, long fw,
                  long fh, long dilate_x_step, long dilate_y_step) {
    GemmBfp16SlidewC3(dst, src, weight, width, src_w_step, fw, fh, dilate_x_step, dilate_y_step);
}

ArmConvLayerC3::~ArmConvLayerC3() = default;

bool ArmConvLayerC3::isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs,
                                const std::vector<Blob*>& outputs) {
    return param && !inputs.empty() && ArmConvDim(inputs[0], 1) == 3 && param->group == 1;
}

Status ArmConvLayerC3::allocateBufferWeight(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    ArmConvShape s;
    const float* filter = nullptr;
    RETURN_ON_NEQ(FilterToPack(inputs, outputs, &s, &filter), KRN_OK);
    // A null filter with KRN_OK means an earlier Init already packed the weights; s is not filled
    // in that case.
    if (!filter) {
        return Status();
    }
    RawBuffer buffer;
    // With 32 output channels and a 3x3 kernel this is 8 * 1 * 9 * 16 = 1152 floats; Exec steps 12
    // per tap and so reads the first 8 * 9 * 12 = 864.
    RETURN_ON_NEQ(ArmConvZeroBuffer((s.oc + 3) / 4 * ((s.ic + 3) / 4) * s.kw * s.kh * 16, &buffer), KRN_OK);
    ConvertWeightsFromOI3HWToOHW12(filter, buffer.data<float>(), static_cast<int>(s.ic), static_cast<int>(s.oc),
                                   static_cast<int>(s.kh), static_cast<int>(s.kw));
    buffer_weight_ = buffer;
    return Status();
}

Status ArmConvLayerC3::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return ArmConvByDataType(inputs[0], [&](auto* type) {
        return Exec<std::remove_pointer_t<decltype(type)>>(inputs, outputs);
    });
}

template <typename T>
Status ArmConvLayerC3::Exec(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    ConvLayerParam* param = conv_param();
    if (!param) {
        return ArmConvParamNil();
    }
    const ArmConvShape s = ArmConvShape::Of(param, inputs, outputs);
    const long batch = ArmConvDim(outputs[0], 0);
    const long ih = kernel_param_->input_height, iw = kernel_param_->input_width;
    const long oh = kernel_param_->output_height, ow = kernel_param_->output_width;
    const long oc4 = (s.oc + 3) / 4;
    // Must precede the span computation, which assumes at least one output column.
    if (ow <= 0 || oh <= 0 || batch <= 0) {
        return Status();
    }
    // Input columns, pads included, under one output row.
    const long span = (s.kw - 1) * s.dw + (ow - 1) * s.sw + 1;
    const long window_elems = s.kh * span * 4;
    void* workspace = nullptr;
    RETURN_ON_NEQ(SharedWorkspace(static_cast<size_t>(window_elems) * sizeof(T), &workspace), KRN_OK);
    T* window = static_cast<T*>(workspace);

    // Window column j holds input column j - pl.
    const long c0 = std::max<long>(0, -s.pl);
    // With pl 1, iw 224, kw 3, sw 2 and ow 112, span is 225, c0 is 0 and 224 columns land at
    // window column 1. A negative pl of -2 instead starts at input column 2 and window column 0.
    // The result can be negative when the left pad covers the whole window.
    const long copy = std::min<long>(span - s.pl, iw) - c0;
    const long dst_col = std::max<long>(0, s.pl);
    const T* input = ArmConvData<T>(inputs[0]);
    T* output = ArmConvData<T>(outputs[0]);
    const float* weights = buffer_weight_.data<float>();
    const float* bias = buffer_bias_.data<float>();
    const int fused = param->activation_type == 1 || param->activation_type == 2 ? param->activation_type : 0;
    for (long n = 0; n < batch; ++n) {
        // Three channels fill one block of 4 lanes, so a batch entry is a single plane.
        const T* src = input + n * ih * iw * 4;
        for (long y = 0; y < oh; ++y) {
            // The added dh - 1 makes the divisions below round up, so fy0 is the first tap on an
            // input row of at least 0. With pt 2, dh 2 and y 0, top is 3 and fy0 is 1: tap 0 would
            // read row -2, tap 1 reads row 0.
            const long top = s.pt - s.sh * y - 1 + s.dh;
            // Rows past the kernel's when the top pad exceeds it: all zero.
            const long fy0 = std::min<long>(s.kh, std::max<long>(0, top / s.dh));
            // First tap at or below the input's end: with ih 224, pt 1, sh 1, dh 1 and y 223, top
            // is -222 and fy1 is 2, so the third row is zeroed. The lower bound fy0 keeps the copy
            // loop empty rather than reversed.
            const long fy1 = std::max(fy0, std::min<long>(s.kh, (top + ih) / s.dh));
            // Zero exactly what no input pixel covers: rows outside the
            // input, and the pad columns of the others.
            ArmConvZero(window, fy0 * span * 4);
            ArmConvZero(window + fy1 * span * 4, (s.kh - fy1) * span * 4);
            const long used = std::max<long>(copy, 0), left = std::min(dst_col, span);
            for (long fy = fy0; fy < fy1; ++fy) {
                T* row = window + fy * span * 4;
                ArmConvZero(row, left * 4);
                ArmConvZero(row + (left + used) * 4, (span - left - used) * 4);
                if (used > 0) {
                    std::memcpy(row + left * 4, src + ((s.sh * y + s.dh * fy - s.pt) * iw + c0) * 4,
                                used * 4 * sizeof(T));
                }
            }
            if constexpr (std::is_same<T, float>::value) {
                // Bias, ReLU and ReLU6 as the row is stored; Swish after.
                GemmFloatSlidewC3Blocks(output + (n * oc4 * oh + y) * ow * 4, oh * ow * 4, window, weights, oc4, ow,
                                        s.sw * 4, s.kw, s.kh, s.dw * 4, span * 4, bias, fused);
                continue;
            }
            for (long z = 0; z < oc4; ++z) {
                GemmSlidewC3(output + ((n * oc4 + z) * oh + y) * ow * 4, window, weights + z * s.kw * s.kh * 12,
                             ow, s.sw * 4, s.kw, s.kh, s.dw * 4, span * 4);
            }
        }
    }
    if constexpr (std::is_same<T, float>::value) {
        // Float rows already hold the bias, so PostExec here would add it twice.
        SwishAfterBias(ArmConvData<float>(outputs[0]), oh * ow, batch * oc4);
    } else {
        PostExec<T>(outputs);
    }
    return Status();
}

}  // namespace krni
