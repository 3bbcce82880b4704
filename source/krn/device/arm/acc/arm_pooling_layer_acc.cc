/*
 * Pools each channel of a blob over a sliding 2-D window, by maximum or by average. Reshape checks
 * the layer's parameters and works out the rectangle of output cells whose windows lie wholly
 * inside the input, which DoForward later hands to the float and bfloat16 maximum. DoForward picks
 * the element type from the first input, then walks the packed planes (float, bfloat16) or the
 * batches (int8) and leaves the arithmetic to the pooling routines. A successful Reshape has to
 * come before a forward run, because the corners are members that keep their last values until it
 * runs again.
 */
#include "krn/device/arm/acc/arm_pooling_layer_acc.h"

#include <algorithm>
#include <cstdint>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/compute/compute_int8.h"
#include "krn/device/arm/acc/compute/pool.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/utils/bfp16.h"

namespace krni {

namespace {

// The first output index whose window starts at or after input index 0.
int FirstInside(int stride, int pad) {
    // Rounds pad / stride up, since window o starts at o * stride - pad. With stride 2 and pad 3
    // this gives (3 + 1) / 2 = 2: window 1 starts at -1, window 2 at 1.
    return pad <= 0 ? 0 : (pad + stride - 1) / stride;
}

// One past the last output index whose window ends inside the input, never
// below `first` nor above `extent`.
int EndInside(int in_extent, int extent, int kernel, int stride, int pad, int first) {
    // Window o ends at o * stride - pad + kernel, so room is the largest o * stride that still
    // fits. Input 7, pad 1 and kernel 3 leave 5; with stride 2 that makes 5 / 2 + 1 = 3 windows,
    // the last covering cells 3 to 5.
    const int64_t room = int64_t(in_extent) + pad - kernel;
    // A negative room means that even window 0 runs past the end. It needs its own case because
    // integer division rounds towards zero: -1 / 2 + 1 would count one window.
    const int64_t fits = room < 0 ? 0 : room / stride + 1;
    // Raising the result to first turns an interior with no cells into an empty range instead of
    // one whose end lies before its start.
    return static_cast<int>(std::max<int64_t>(first, std::min<int64_t>(fits, extent)));
}

// Covers each list index and divisor used here: entry 0 of kernels and strides is horizontal,
// entry 1 vertical, and pads are read at 0 (left) and 2 (top). A stride of 0 would divide by zero
// in FirstInside and EndInside.
bool PoolParamValid(const PoolingLayerParam& param) {
    return param.kernels.size() >= 2 && param.strides.size() >= 2 && param.pads.size() >= 4 && param.kernels[0] > 0 &&
           param.kernels[1] > 0 && param.strides[0] > 0 && param.strides[1] > 0;
}

template <typename T>
void PoolFloatPlanes(const PoolingLayerParam& p, const T* src, T* dst, long planes, long iw, long ih, long ow, long oh,
                     long l, long r, long t, long b) {
    const long kw = p.kernels[0], kh = p.kernels[1], sw = p.strides[0], sh = p.strides[1];
    const long pw = p.pads[0], ph = p.pads[2];
    // A plane is one block of four channels for one batch entry, ow * oh groups of four values, so
    // batches and blocks need no separate loops.
    for (long i = 0; i < planes; ++i) {
        const T* s = src + i * iw * ih * 4;
        T* d = dst + i * ow * oh * 4;
        if (p.pool_type == 0) {
            MaxPooling(s, iw, ih, d, ow, oh, kw, kh, sw, sh, pw, ph, l, r, t, b);
        } else {
            // The average takes no interior rectangle; l, r, t and b serve the maximum alone.
            AvgPooling(s, iw, ih, d, ow, oh, kw, kh, sw, sh, pw, ph);
        }
    }
}

}  // namespace

ArmPoolingLayerAcc::~ArmPoolingLayerAcc() = default;

Status ArmPoolingLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ArmLayerAcc::Reshape(inputs, outputs), KRN_OK);
    auto* param = dynamic_cast<PoolingLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    if (param->is_adaptive != 0) {
        LOGE("Error: arm pooling does not support adaptive pooling\n");
        return Status(KRNERR_LAYER_ERR, "arm pooling does not support adaptive pooling");
    }
    if (!PoolParamValid(*param)) {
        LOGE("Error: PoolingLayerParam is invalid\n");
        return Status(KRNERR_PARAM_ERR, "Error: PoolingLayerParam is invalid");
    }
    const int ow = static_cast<int>(kernel_param_->output_width);
    const int oh = static_cast<int>(kernel_param_->output_height);
    // Large pads can put the first inside window beyond the output, so the corner is held to the
    // output extent. EndInside relies on this when it keeps its result between first and extent.
    corner_left = std::min(FirstInside(param->strides[0], param->pads[0]), ow);
    corner_top = std::min(FirstInside(param->strides[1], param->pads[2]), oh);
    corner_right = EndInside(static_cast<int>(kernel_param_->input_width), ow, param->kernels[0], param->strides[0],
                             param->pads[0], corner_left);
    corner_bottom = EndInside(static_cast<int>(kernel_param_->input_height), oh, param->kernels[1],
                              param->strides[1], param->pads[2], corner_top);
    return Status();
}

bool ArmPoolingLayerAcc::KeepsPadLanesZero() const {
    return true;
}

Status ArmPoolingLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<PoolingLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // Reshape refused these; a Forward without a successful Reshape must not
    // index past the lists either.
    if (param->is_adaptive != 0 || !PoolParamValid(*param)) {
        return Status(KRNERR_PARAM_ERR, "Error: PoolingLayerParam is invalid");
    }
    const DimsVector& out_dims = outputs[0]->GetBlobDesc().dims;
    const long batch = out_dims.empty() ? 1 : out_dims[0];
    const long blocks = kernel_param_->output_channel_r4 / 4;
    const long iw = kernel_param_->input_width, ih = kernel_param_->input_height;
    const long ow = kernel_param_->output_width, oh = kernel_param_->output_height;
    void* src = GetBlobHandlePtr(inputs[0]->GetHandle());
    void* dst = GetBlobHandlePtr(outputs[0]->GetHandle());
    const DataType data_type = inputs[0]->GetBlobDesc().data_type;
    if (data_type == DATA_TYPE_FLOAT) {
        PoolFloatPlanes(*param, static_cast<const float*>(src), static_cast<float*>(dst), batch * blocks, iw, ih, ow,
                        oh, corner_left, corner_right, corner_top, corner_bottom);
    } else if (data_type == DATA_TYPE_BFP16) {
        PoolFloatPlanes(*param, static_cast<const bfp16_struct*>(src), static_cast<bfp16_struct*>(dst),
                        batch * blocks, iw, ih, ow, oh, corner_left, corner_right, corner_top, corner_bottom);
    } else if (data_type == DATA_TYPE_INT8) {
        // In int8 blobs all channels of a pixel lie side by side, rounded up to a multiple of
        // four, so cs is the step from pixel to pixel and a batch entry takes height * width * cs
        // bytes.
        const long cs = blocks * 4;
        for (long n = 0; n < batch; ++n) {
            const int8_t* s = static_cast<const int8_t*>(src) + n * ih * iw * cs;
            int8_t* d = static_cast<int8_t*>(dst) + n * oh * ow * cs;
            if (param->pool_type == 0) {
                MaxPoolingINT8(s, iw, ih, d, ow, oh, cs, param->kernels[0], param->kernels[1], param->strides[0],
                               param->strides[1], param->pads[0], param->pads[2]);
            } else {
                AvgPoolingINT8(s, iw, ih, d, ow, oh, cs, param->kernels[0], param->kernels[1], param->strides[0],
                               param->strides[1], param->pads[0], param->pads[2]);
            }
        }
    } else {
        return Status(KRNERR_LAYER_ERR, "Error: arm pooling layer got unsupported data type");
    }
    return Status();
}

bool ArmPoolingLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_BFP16 || data_type == DATA_TYPE_INT8;
}

REGISTER_ARM_ACC(ArmPoolingLayerAcc, LAYER_POOLING);
REGISTER_ARM_LAYOUT(LAYER_POOLING, DATA_FORMAT_NC4HW4);
REGISTER_ARM_BFP16(LAYER_POOLING);

}  // namespace krni
