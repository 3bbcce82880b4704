/*
 * Adds each input pixel's weighted window straight into the output blob, one channel quad at a
 * time. Exec first finds the rectangle of pixels whose windows fit entirely, then clears the
 * output, sends pixels outside the rectangle through the clipped lambda and runs the rest row by
 * row. PostExec follows once all windows have been added.
 */
#include "krn/device/arm/acc/deconvolution/arm_deconv_layer_depthwise.h"

#include <algorithm>

#include "krn/device/arm/acc/compute/compute.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace krni {

ArmDeconvLayerDepthwise::~ArmDeconvLayerDepthwise() = default;

bool ArmDeconvLayerDepthwise::isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs,
                                         const std::vector<Blob*>& outputs) {
    if (!param || inputs.empty() || outputs.empty()) {
        return false;
    }
    return param->group == ArmConvDim(inputs[0], 1) && param->group == ArmConvDim(outputs[0], 1);
}

Status ArmDeconvLayerDepthwise::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // Only the type of the tag is used, to pick the Exec instance that matches the input's data
    // type.
    return ArmConvByDataType(inputs[0], [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        return Exec<T>(inputs, outputs);
    });
}

template <typename T>
Status ArmDeconvLayerDepthwise::Exec(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    ConvLayerParam* param = conv_param();
    if (!param) {
        return ArmConvParamNil();
    }
    const ArmConvShape s = ArmConvShape::Of(param, inputs, outputs);
    const long ih = ArmConvDim(inputs[0], 2), iw = ArmConvDim(inputs[0], 3);
    const long oh = ArmConvDim(outputs[0], 2), ow = ArmConvDim(outputs[0], 3);
    const long quads = (s.ic + 3) / 4, batch = ArmConvDim(inputs[0], 0);
    const long pad_x = s.pl, pad_y = s.pt;

    // Centre [t, b) x [l, r): windows that lie wholly inside the output.
    long l = 0, t = 0;
    while (l * s.sw - pad_x < 0) ++l;
    while (t * s.sh - pad_y < 0) ++t;
    // The right and bottom limits shrink until the last window fits. With iw 4, stride 2, kernel
    // 3, left pad 1 and ow 7, l is 1 and r drops from 4 to 3, as 3 * 2 - 1 + 3 = 8 exceeds 7.
    // Using kw * dw overstates a dilated window slightly, which only moves some pixels to the
    // clipped path.
    long r = iw, b = ih;
    while (r > l && (r - 1) * s.sw - pad_x + s.kw * s.dw > ow) --r;
    while (b > t && (b - 1) * s.sh - pad_y + s.kh * s.dh > oh) --b;

    const float* weights = buffer_weight_.data<float>();
    const T* src = ArmConvData<T>(inputs[0]);
    T* dst = ArmConvData<T>(outputs[0]);
    // The kernels add to what is there, and output pixels no window reaches must read as zero.
    ArmConvZero(dst, static_cast<size_t>(batch * quads * oh * ow * 4));

    for (long nz = 0; nz < batch * quads; ++nz) {
        const T* src_z = src + nz * ih * iw * 4;
        T* dst_z = dst + nz * oh * ow * 4;
        // The planes of all batches form one sequence, so the remainder picks the quad's weights
        // again for each batch.
        const float* weight_z = weights + (nz % quads) * s.kh * s.kw * 4;
        auto clipped = [&](long y, long x) {
            const long start_y = y * s.sh - pad_y, start_x = x * s.sw - pad_x;
            // Keeps the taps that land inside the output, rounding up in steps of the dilation.
            // For the sizes above, x = 0 starts at -1 and uses taps 1 and 2, while x = 3 starts at
            // 5 and uses taps 0 and 1. A negative quotient ends up as an empty range or is raised
            // to 0.
            const long fy_begin = std::max(0L, (s.dh - 1 - start_y) / s.dh);
            const long fy_end = std::min(s.kh, (s.dh - 1 - start_y + oh) / s.dh);
            const long fx_begin = std::max(0L, (s.dw - 1 - start_x) / s.dw);
            const long fx_end = std::min(s.kw, (s.dw - 1 - start_x + ow) / s.dw);
            if (fy_end <= fy_begin || fx_end <= fx_begin) {
                return;
            }
            DepthwiseUnitDeconv(src_z + (y * iw + x) * 4,
                                dst_z + ((start_y + fy_begin * s.dh) * ow + start_x + fx_begin * s.dw) * 4,
                                weight_z + (fy_begin * s.kw + fx_begin) * 4, fx_end - fx_begin, fy_end - fy_begin,
                                s.kw * 4, s.dw * 4, s.dh * ow * 4);
        };
        // If no window fits entirely, the limits may cross, and every pixel takes the clipped
        // path.
        const bool centre = b > t && r > l;
        for (long y = 0; y < ih; ++y) {
            const bool border_row = !centre || y < t || y >= b;
            for (long x = 0; x < iw; ++x) {
                if (border_row || x < l || x >= r) {
                    clipped(y, x);
                }
            }
            if (!border_row) {
                DepthwiseDeconv(src_z + (y * iw + l) * 4, dst_z + ((y * s.sh - pad_y) * ow + l * s.sw - pad_x) * 4,
                                weight_z, r - l, s.sw * 4, s.kw, s.kh, s.dw * 4, s.dh * ow * 4);
            }
        }
    }
    PostExec<T>(outputs);
    return Status();
}

}  // namespace krni
