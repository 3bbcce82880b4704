/*
 * Convolves int8 images channel by channel, over pixels of c4 lanes, c4 being the channel count
 * rounded up to a multiple of four. allocateBufferWeight reorders the filter into the same lane
 * order and must succeed before DoForward, which refuses an empty weight buffer. For each image
 * DoForward uses InteriorOf to find the output pixels whose windows lie wholly inside the input,
 * hands those to the row kernel and the rest to the clipping unit kernel, then applies the
 * activation in place.
 */
#include "krn/device/arm/acc/convolution/arm_conv_int8_layer_depthwise.h"

#include <algorithm>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/compute/compute_int8.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"

namespace krni {

namespace {

Status DepthwiseInt8ParamNil() {
    LOGE("Error: param is nil\n");
    return Status(KRNERR_PARAM_ERR, "Error: param is nil");
}

// A dimension past the blob's rank counts as 1, so a blob with fewer than four dimensions still
// gives usable sizes.
long DepthwiseInt8Dim(Blob* blob, size_t i) {
    const DimsVector& dims = blob->GetBlobDesc().dims;
    return i < dims.size() ? dims[i] : 1;
}

}  // namespace

ArmConvInt8LayerDepthwise::~ArmConvInt8LayerDepthwise() = default;

bool ArmConvInt8LayerDepthwise::isPrefered(ConvLayerParam* param, const std::vector<Blob*>& inputs,
                                           const std::vector<Blob*>& outputs) {
    if (!param || inputs.empty() || outputs.empty() || inputs[0]->GetBlobDesc().data_type != DATA_TYPE_INT8) {
        return false;
    }
    return param->fusion_type == 0 && param->group == DepthwiseInt8Dim(inputs[0], 1) &&
           param->group == DepthwiseInt8Dim(outputs[0], 1);
}

// The low bounds are pad over stride rounded up: the first output pixel whose window starts at
// input 0 or later. The high bounds step back from the output size until the window ends inside
// the input. With iw 5, ow 5, kernel 3, stride 1 and pad 1, x_lo is 1, and x_hi drops from 5 to 4
// because 4 - 1 + 3 = 6 exceeds 5 while 3 - 1 + 3 = 5 fits.
ArmConvInt8LayerDepthwise::Interior ArmConvInt8LayerDepthwise::InteriorOf(const ConvLayerParam* p, long ih, long iw,
                                                                          long oh, long ow) {
    const long sx = p->strides[0], sy = p->strides[1], pl = p->pads[0], pt = p->pads[2];
    const long kw = p->kernels[0], kh = p->kernels[1], dx = p->dilations[0], dy = p->dilations[1];
    Interior r;
    r.x_lo = std::min(ow, (pl + sx - 1) / sx);
    r.y_lo = std::min(oh, (pt + sy - 1) / sy);
    // The reach kw * dx is dx - 1 more than the last tap needs, so under dilation some pixels that
    // would fit go to the border bands. Stopping at x_lo keeps the range from turning negative.
    r.x_hi = ow;
    while (r.x_hi > r.x_lo && (r.x_hi - 1) * sx - pl + kw * dx > iw) --r.x_hi;
    r.y_hi = oh;
    while (r.y_hi > r.y_lo && (r.y_hi - 1) * sy - pt + kh * dy > ih) --r.y_hi;
    return r;
}

Status ArmConvInt8LayerDepthwise::allocateBufferWeight(const std::vector<Blob*>& inputs,
                                                       const std::vector<Blob*>& outputs) {
    // The weights do not depend on the image size, so a buffer that is already filled is kept.
    if (buffer_weight_.GetBytesSize() > 0) {
        return Status();
    }
    auto* param = dynamic_cast<ConvLayerParam*>(param_);
    auto* resource = dynamic_cast<ConvLayerResource*>(resource_);
    const long ch = DepthwiseInt8Dim(inputs[0], 1);
    if (!param || !resource) {
        return DepthwiseInt8ParamNil();
    }
    const long taps = long(param->kernels[0]) * param->kernels[1];
    if (resource->filter_handle.GetDataType() != DATA_TYPE_INT8 || resource->filter_handle.GetDataCount() < ch * taps) {
        return DepthwiseInt8ParamNil();
    }
    const long c4 = (ch + 3) / 4 * 4;
    RawBuffer buffer(static_cast<int>(taps * c4 + 64), 64);
    buffer.SetDataType(DATA_TYPE_INT8);
    const int8_t* filter = resource->filter_handle.data<int8_t>();
    int8_t* dst = buffer.data<int8_t>();
    for (long c = 0; c < ch; ++c) {
        // Turns the channel-major filter into tap-major order. With 6 channels and 9 taps c4 is 8,
        // so tap 2 of channel 5 moves from byte 47 to byte 21.
        for (long t = 0; t < taps; ++t) dst[t * c4 + c] = filter[c * taps + t];
    }
    buffer_weight_ = buffer;
    return Status();
}

bool ArmConvInt8LayerDepthwise::KeepsPadLanesZero() const {
    return true;
}

Status ArmConvInt8LayerDepthwise::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* p = dynamic_cast<ConvLayerParam*>(param_);
    if (!p || buffer_weight_.GetBytesSize() <= 0) {
        return DepthwiseInt8ParamNil();
    }
    const long batch = DepthwiseInt8Dim(outputs[0], 0);
    const long c4 = (DepthwiseInt8Dim(outputs[0], 1) + 3) / 4 * 4;
    const long ih = DepthwiseInt8Dim(inputs[0], 2), iw = DepthwiseInt8Dim(inputs[0], 3);
    const long oh = DepthwiseInt8Dim(outputs[0], 2), ow = DepthwiseInt8Dim(outputs[0], 3);
    const long kw = p->kernels[0], kh = p->kernels[1], sx = p->strides[0], sy = p->strides[1];
    const long pl = p->pads[0], pt = p->pads[2], dx = p->dilations[0], dy = p->dilations[1];
    const Interior in = InteriorOf(p, ih, iw, oh, ow);
    const int8_t* weight = buffer_weight_.data<int8_t>();
    const int32_t* bias = buffer_bias_.data<int32_t>();
    const float* scale = buffer_scale_.data<float>();
    const int8_t* input = reinterpret_cast<const int8_t*>(GetBlobHandlePtr(inputs[0]->GetHandle()));
    int8_t* output = reinterpret_cast<int8_t*>(GetBlobHandlePtr(outputs[0]->GetHandle()));
    for (long n = 0; n < batch; ++n) {
        const int8_t* src = input + n * ih * iw * c4;
        int8_t* dst = output + n * oh * ow * c4;
        auto border = [&](long y0, long y1, long x0, long x1) {
            for (long y = y0; y < y1; ++y) {
                for (long x = x0; x < x1; ++x) {
                    const long py = y * sy - pt, px = x * sx - pl;
                    // The first and one-past-last taps that hit the input, both as divisions
                    // rounded up. With py -1, dy 1, ih 5 and kh 3 they are 1 and 3: tap 0 falls in
                    // the padding and two rows remain.
                    const long fy0 = std::max(0L, (dy - 1 - py) / dy), fy1 = std::min(kh, (ih + dy - 1 - py) / dy);
                    const long fx0 = std::max(0L, (dx - 1 - px) / dx), fx1 = std::min(kw, (iw + dx - 1 - px) / dx);
                    const long fw = std::max(0L, fx1 - fx0), fh = std::max(0L, fy1 - fy0);
                    // A window wholly outside reads nothing: bias alone.
                    const int8_t* s = fw > 0 && fh > 0 ? src + ((py + fy0 * dy) * iw + px + fx0 * dx) * c4 : src;
                    const int8_t* w = fw > 0 && fh > 0 ? weight + (fx0 + fy0 * kw) * c4 : weight;
                    // The weight row step stays kw * c4 even for a clipped window, since the
                    // skipped taps still take up room in the packed filter.
                    DepthwiseI8Unit(dst + (y * ow + x) * c4, s, w, bias, fw, fh, kw * c4, dy * iw * c4, dx * c4,
                                    scale, c4);
                }
            }
        };
        // The top and bottom bands take the full width and the side bands just the rows between
        // them, so no pixel is computed twice. If the interior is empty, the bands still cover the
        // whole plane.
        border(0, in.y_lo, 0, ow);
        border(in.y_hi, oh, 0, ow);
        border(in.y_lo, in.y_hi, 0, in.x_lo);
        border(in.y_lo, in.y_hi, in.x_hi, ow);
        if (in.x_hi > in.x_lo && in.y_hi > in.y_lo) {
            for (long y = in.y_lo; y < in.y_hi; ++y) {
                // InteriorOf makes both source coordinates non-negative here, so the row kernel
                // can take the whole filter without clipping.
                DepthwiseI8General(dst + (y * ow + in.x_lo) * c4, src + ((y * sy - pt) * iw + in.x_lo * sx - pl) * c4,
                                   weight, bias, in.x_hi - in.x_lo, dy * iw * c4, dx * c4, sx * c4, c4, kw, kh,
                                   scale);
            }
        }
        if (p->activation_type == 2 && buffer_relu6_max_.GetBytesSize() > 0) {
            Relu6Int8(dst, dst, buffer_relu6_max_.data<int8_t>(), oh * ow, c4);
        } else if (p->activation_type == 1) {
            ReluInt8(dst, dst, oh * ow * c4);
        }
    }
    return Status();
}

}  // namespace krni
