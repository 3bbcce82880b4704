/*
 * Streams 3x3 and 5x5 stride-1 depthwise convolution through a ring of kh padded input rows in the
 * shared workspace. Reshape chooses the row kernel by data type and kernel height, and must run
 * before DoForward. For each output row Exec brings in one new input row, or zeros in the bottom
 * pad, runs the kernel over the ring and rotates the row pointers. Shapes the ring cannot serve go
 * to the parent's ExecGeneral, which reads the same packed weights and bias.
 */
#include "krn/device/arm/acc/convolution/arm_conv_layer_depthwise_s1.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/compute/compute.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace krni {

namespace {

template <typename T, void (*F)(T*, const T* const*, const float*, long)>
void SlideAs(void* dst, const void* const* rows, const float* weight, long width) {
    // Gives the float and bfloat16 kernels one untyped signature, so a single member can hold
    // either. Five pointers are read whatever the kernel height, so callers must pass five
    // entries.
    const T* typed[5];
    for (int i = 0; i < 5; ++i) typed[i] = static_cast<const T*>(rows[i]);
    F(static_cast<T*>(dst), typed, weight, width);
}

}  // namespace

ArmConvLayerDepthwiseS1::~ArmConvLayerDepthwiseS1() = default;

bool ArmConvLayerDepthwiseS1::isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs,
                                         const std::vector<Blob*>& outputs) {
    // The parent's test comes first because it rejects a null param, and the sizes are checked
    // before the elements are indexed below.
    if (!ArmConvLayerDepthwise::isPrefered(param, inputs, outputs) || param->kernels.size() < 2 ||
        param->dilations.size() < 2 || param->strides.size() < 2) {
        return false;
    }
    const int k = param->kernels[0];
    return k == param->kernels[1] && (k == 5 || k == 3) && param->dilations[0] == 1 && param->dilations[1] == 1 &&
           param->strides[0] == 1 && param->strides[1] == 1;
}

Status ArmConvLayerDepthwiseS1::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    ArmConvLayerDepthwise::Reshape(inputs, outputs);
    auto* param = conv_param();
    if (!param || param->kernels.size() < 2) {
        return Status();
    }
    const DataType data_type = inputs[0]->GetBlobDesc().data_type;
    const int kh = param->kernels[1];
    if (data_type == DATA_TYPE_FLOAT && kh == 3) {
        slide_func_ = SlideAs<float, ConvDw3x3FloatSlideW>;
    } else if (data_type == DATA_TYPE_FLOAT && kh == 5) {
        slide_func_ = SlideAs<float, ConvDw5x5FloatSlideW>;
    } else if (data_type == DATA_TYPE_BFP16 && kh == 3) {
        slide_func_ = SlideAs<bfp16_struct, ConvDw3x3Bfp16SlideW>;
    } else if (data_type == DATA_TYPE_BFP16 && kh == 5) {
        slide_func_ = SlideAs<bfp16_struct, ConvDw5x5Bfp16SlideW>;
    } else {
        return ArmDataTypeRefused("stride-1 depthwise convolution", data_type);
    }
    return Status();
}

Status ArmConvLayerDepthwiseS1::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return ArmConvByDataType(inputs[0], [&](auto* type) {
        return Exec<std::remove_pointer_t<decltype(type)>>(inputs, outputs);
    });
}

template <typename T>
Status ArmConvLayerDepthwiseS1::Exec(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    ConvLayerParam* param = conv_param();
    if (!param) {
        return ArmConvParamNil();
    }
    // Tested ahead of the shape check, so a layer that would end in ExecGeneral needs a row kernel
    // from Reshape too.
    if (!slide_func_) {
        LOGE("Error: ConvDw slide func is nil\n");
        return Status(KRNERR_LAYER_ERR, "Error: ConvDw slide func is nil");
    }
    const ArmConvShape s = ArmConvShape::Of(param, inputs, outputs);
    const long ih = kernel_param_->input_height, iw = kernel_param_->input_width;
    const long oh = kernel_param_->output_height, ow = kernel_param_->output_width;
    // The ring reads kh - 1 - pt rows ahead and one per output row above the
    // bottom pad, and each row kernel call reads ow + kw - 1 ring columns; a
    // top pad of the kernel's height or more leaves it no row to start from.
    if (s.pl < 0 || s.pr < 0 || s.pt < 0 || s.pt >= s.kh || s.pb < 0 || s.pb > oh || s.kh - 1 - s.pt + oh - s.pb > ih ||
        ow + s.kw - 1 > s.pl + iw + s.pr) {
        // With kernel 3, pads of 1 and 8 rows in and out, the ring needs 3 - 1 - 1 + 8 - 1 = 8
        // input rows and stays in use. With only 7 input rows it would read past the plane, so the
        // general path takes over.
        return ExecGeneral<T>(inputs, outputs);
    }
    const long batch = ArmConvDim(outputs[0], 0);
    const long c4 = (s.oc + 3) / 4;
    const long row_elems = (s.pl + s.pr + iw) * 4;
    void* workspace = nullptr;
    RETURN_ON_NEQ(SharedWorkspace(static_cast<size_t>(s.kh * row_elems) * sizeof(T), &workspace), KRN_OK);
    T* ring = static_cast<T*>(workspace);
    // The workspace is shared and may hold old data. Later writes touch only the iw middle columns
    // of a row, so this one clearing keeps the side pads zero for all blocks and batch items.
    ArmConvZero(ring, s.kh * row_elems);

    const T* input = ArmConvData<T>(inputs[0]);
    T* output = ArmConvData<T>(outputs[0]);
    const float* weights = buffer_weight_.data<float>();
    const float* bias = buffer_bias_.data<float>();
    // Float rows take bias, ReLU and ReLU6 in the slide (-1: Swish after it).
    const int act = param->activation_type;
    const int fused = act == 0 || act == 1 || act == 2 ? act : -1;
    const size_t row_bytes = iw * 4 * sizeof(T);
    for (long n = 0; n < batch; ++n) {
        for (long z = 0; z < c4; ++z) {
            const T* src = input + (n * c4 + z) * ih * iw * 4;
            T* dst = output + (n * c4 + z) * oh * ow * 4;
            const float* weight = weights + z * s.kh * s.kw * 4;
            T* rows[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
            // Pointers are set afresh for each block, undoing the rotations of the last one. They
            // point past the left pad, where input is copied; the kernels get them moved back by
            // pl pixels.
            for (long j = 0; j < s.kh; ++j) rows[j] = ring + j * row_elems + s.pl * 4;
            for (long j = 0; j < s.pt; ++j) ArmConvZero(rows[j], iw * 4);
            // Fills all but the last slot. For kernel 5 and top pad 2, slots 0 and 1 are zero,
            // slots 2 and 3 hold input rows 0 and 1, and the first output row brings in row 2.
            for (long j = s.pt; j < s.kh - 1; ++j, src += iw * 4) std::memcpy(rows[j], src, row_bytes);
            for (long y = 0; y < oh; ++y, dst += ow * 4) {
                if (y < oh - s.pb) {
                    std::memcpy(rows[s.kh - 1], src, row_bytes);
                    src += iw * 4;
                } else {
                    // The slot still holds the oldest row of the ring, so it must be cleared to
                    // act as bottom padding.
                    ArmConvZero(rows[s.kh - 1], iw * 4);
                }
                if constexpr (std::is_same<T, float>::value) {
                    if (fused >= 0) {
                        const float* starts[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
                        for (long j = 0; j < s.kh; ++j) starts[j] = rows[j] - s.pl * 4;
                        ConvDwFloatSlideWBias(s.kh, dst, starts, weight, ow, bias + 4 * z, fused);
                        // This kernel has already applied bias and activation, so the post
                        // function is skipped; running it would add the bias twice. The rotation
                        // is repeated here because continue bypasses the one at the loop's end.
                        std::rotate(rows, rows + 1, rows + s.kh);
                        continue;
                    }
                }
                const void* starts[5];
                for (long j = 0; j < 5; ++j) starts[j] = j < s.kh ? rows[j] - s.pl * 4 : nullptr;
                slide_func_(dst, starts, weight, ow);
                // Bias and activation while the row is still in the cache.
                if (post_func_) {
                    post_func_(dst, bias + 4 * z, ow, 1);
                }
                // Only pointers move: rows a, b, c become b, c, a, and the next pass overwrites a,
                // which no later output row needs.
                std::rotate(rows, rows + 1, rows + s.kh);
            }
        }
    }
    return Status();
}

}  // namespace krni
