/*
 * Computes a 1x1 convolution as a matrix product between channel blocks and the flattened image
 * plane. Exec first makes sure the source has one pixel for each output pixel, either by using the
 * input directly or by gathering the sampled pixels into the shared workspace. Float images then
 * go through GemmFloatPanels, other types through one of two repacking products. The weights must
 * have been packed for the same data type, which panels_ records.
 */
#include "krn/device/arm/acc/convolution/arm_conv_layer_1x1.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/compute/gemm_function.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace krni {

ArmConvLayer1x1::~ArmConvLayer1x1() = default;

bool ArmConvLayer1x1::isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs,
                                 const std::vector<Blob*>& outputs) {
    if (!param || param->kernels.size() < 2 || outputs.empty()) {
        return false;
    }
    return param->kernels[0] == 1 && param->kernels[1] == 1 && param->group == 1 &&
           ArmConvDim(outputs[0], 1) % 4 == 0;
}

Status ArmConvLayer1x1::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The lambda's pointer argument serves only to carry the element type; its value is not used.
    return ArmConvByDataType(inputs[0], [&](auto* type) {
        return Exec<std::remove_pointer_t<decltype(type)>>(inputs, outputs);
    });
}

template <typename T>
Status ArmConvLayer1x1::Exec(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    ConvLayerParam* param = conv_param();
    if (!param) {
        return ArmConvParamNil();
    }
    const ArmConvShape s = ArmConvShape::Of(param, inputs, outputs);
    const long batch = ArmConvDim(outputs[0], 0);
    const long ih = kernel_param_->input_height, iw = kernel_param_->input_width;
    const long oh = kernel_param_->output_height, ow = kernel_param_->output_width;
    const long plane = oh * ow;
    // An empty output is a success, and leaving here avoids asking for workspace or dividing up an
    // empty plane.
    if (plane <= 0 || batch <= 0) {
        return Status();
    }
    // These count blocks of four channels, not channels: 10 input channels give ic4 = 3. Element
    // counts below therefore multiply by 4 again.
    const int ic4 = static_cast<int>((s.ic + 3) / 4), oc4 = static_cast<int>((s.oc + 3) / 4);
    const int bytes = static_cast<int>(sizeof(T));
    int a_block = 0, b_block = 0;
    // Has to come before the workspace size, which is worked out from a_block for the repacking
    // products.
    set_block_size(a_block, b_block, 524288 / bytes, static_cast<int>(plane), 4 * oc4, 4 * ic4, bytes);
    // The float product reads its source in place: only its row offsets.
    const size_t pack_bytes =
        panels_ ? ic4 * sizeof(long) + 64 : static_cast<size_t>(4) * ic4 * a_block * bytes + 64;

    // Only a stride-1 layer without pads reads each output pixel's input
    // pixel at the same place; every other shape gathers, even when the
    // output happens to have the input's size.
    const bool direct = ih == oh && iw == ow && s.sw == 1 && s.sh == 1 && s.pl == 0 && s.pr == 0 && s.pt == 0 &&
                        s.pb == 0;
    T* input = ArmConvData<T>(inputs[0]);
    T* source = input;
    T* pack = nullptr;
    void* workspace = nullptr;
    if (direct) {
        RETURN_ON_NEQ(SharedWorkspace(pack_bytes, &workspace), KRN_OK);
        pack = static_cast<T*>(workspace);
    } else {
        // Counted in elements, while pack_bytes is in bytes, hence the factor in the request.
        // Source and pack area share one reservation, source first; its size is a multiple of four
        // elements.
        const size_t gathered = static_cast<size_t>(4) * ic4 * batch * plane;
        RETURN_ON_NEQ(SharedWorkspace(pack_bytes + gathered * bytes, &workspace), KRN_OK);
        source = static_cast<T*>(workspace);
        pack = source + gathered;
        // Positions no input pixel reaches stay zero whatever ran before.
        ArmConvZero(source, gathered);
        // Images follow one another without gaps, so the blocks of all batch items are gathered as
        // one run of planes.
        const long blocks = ic4 * batch;
        for (long c = 0; c < blocks; ++c) {
            const T* src_c = input + c * 4 * ih * iw;
            T* dst_c = source + c * 4 * plane;
            for (long y = 0; y < oh; ++y) {
                // The input row sampled for output row y. Rows that fall in the padding are
                // skipped and keep their zeros.
                const long sy = y * s.sh - s.pt;
                if (sy < 0 || sy >= ih) {
                    continue;
                }
                if (s.sw == 1) {
                    // With stride 1 the valid pixels of a row are contiguous and one copy does.
                    // For iw 5, pl 1 and ow 7, output pixels 1 to 5 take input pixels 0 to 4, and
                    // pixels 0 and 6 stay zero.
                    const long x_begin = std::max<long>(0, s.pl);
                    const long x_end = std::min<long>(ow, iw + s.pl);
                    if (x_end > x_begin) {
                        std::memcpy(dst_c + (y * ow + x_begin) * 4, src_c + (sy * iw + x_begin - s.pl) * 4,
                                    (x_end - x_begin) * 4 * bytes);
                    }
                    continue;
                }
                for (long x = 0; x < ow; ++x) {
                    // With a wider stride pixels are picked one by one: stride 2, no pad and iw 5
                    // give input pixels 0, 2 and 4.
                    const long sx = x * s.sw - s.pl;
                    if (sx >= 0 && sx < iw) {
                        std::memcpy(dst_c + (y * ow + x) * 4, src_c + (sy * iw + sx) * 4, 4 * bytes);
                    }
                }
            }
        }
    }
    T* output = ArmConvData<T>(outputs[0]);
    float* weight = buffer_weight_.data<float>();
    float* bias = static_cast<float*>(kernel_param_->bias);
    const bool fast_swish = !(context_ && context_->GetPrecision() == PRECISION_HIGH);
    // Panels and tiles are different layouts, so reading one as the other would multiply the wrong
    // weights; the mismatch is refused before any output is written.
    if (panels_ != std::is_same<T, float>::value) {
        return Status(KRNERR_LAYER_ERR, "convolution weights packed for another data type");
    }
    if constexpr (std::is_same<T, float>::value) {
        const int act = param->activation_type;
        // The pack area serves here as a table of where each input block starts within an image.
        // With a plane of 100 pixels the offsets are 0, 400, 800, and they hold for every batch
        // item.
        long* rows = reinterpret_cast<long*>(pack);
        for (long b = 0; b < ic4; ++b) {
            rows[b] = b * 4 * plane;
        }
        for (long n = 0; n < batch; ++n) {
            float* dst = output + n * 4 * oc4 * plane;
            GemmFloatPanels(dst, 4 * plane, source + n * 4 * ic4 * plane, rows, ic4, 4, weight, bias, oc4, plane,
                            act == 1 || act == 2 ? act : 0);
            SwishAfterBias(dst, plane, oc4);
        }
        return Status();
    }
    for (long n = 0; n < batch; ++n) {
        T* src = source + n * 4 * ic4 * plane;
        T* dst = output + n * 4 * oc4 * plane;
        // Picks the product by comparing output channels with plane size: 64 channels on 30 x 40 =
        // 1200 pixels use the lhs form, on 7 x 7 = 49 pixels the rhs form. Both take the same
        // arguments.
        if (4 * oc4 < plane) {
            sgemm_repack_lhs<T>(dst, src, weight, ic4, oc4, static_cast<int>(plane), static_cast<int>(4 * plane),
                                a_block, b_block, pack, bias, param->activation_type, fast_swish);
        } else {
            sgemm_repack_rhs<T>(dst, src, weight, ic4, oc4, static_cast<int>(plane), static_cast<int>(4 * plane),
                                a_block, b_block, pack, bias, param->activation_type, fast_swish);
        }
    }
    return Status();
}

}  // namespace krni
