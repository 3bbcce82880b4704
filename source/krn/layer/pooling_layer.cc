/*
 * Works out the output size of 2-D pooling and completes the record that the accelerations read.
 * An adaptive record gives its output size directly and returns early, before any kernel, stride
 * or pad is looked at. Otherwise the record is checked, the kernels are filled in from the input
 * dims, and pad_type selects how windows are counted; the pads are then derived from that count,
 * so that the last window ends exactly at the padded edge unless a negative end pad was raised to
 * 0. Kernels, strides and pads are stored width first, blob dims height first.
 */
#include "krn/layer/pooling_layer.h"

#include <algorithm>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/spatial_layer_utils.h"

namespace krni {

namespace {

const char kGlobalPooling[] = "Error: PoolingLayer, maybe it is the case for global pooling";

}  // namespace

PoolingLayer::PoolingLayer() : BaseLayer(LAYER_POOLING) {
    derives_param_ = true;
}

PoolingLayer::~PoolingLayer() = default;

Status PoolingLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    // The pads read further down may be overwritten by this same method, so each shape step must
    // start from the model's values and not from the previous result.
    auto* param = RefreshDerivedParam<PoolingLayerParam>();
    if (!param) {
        return Status(KRNERR_PARAM_ERR, kParamNil);
    }
    // Must come before the four dims are read; the pooling record itself is checked later, since
    // an adaptive one does not need it.
    RETURN_ON_NEQ(CheckSpatialInput(input_blobs_, output_blobs_, 4, "PoolingLayer", layer_name_, ignore_error), KRN_OK);
    const DimsVector& input_dims = input_blobs_[0]->GetBlobDesc().dims;
    const int batch = input_dims[0];
    const int channel = input_dims[1];
    const int height = input_dims[2];
    const int width = input_dims[3];

    if (param->is_adaptive) {
        if (param->adaptive_output_size.size() < 2) {
            return RefuseNamingLayer("PoolingLayer", layer_name_, "too few adaptive output sizes", ignore_error);
        }
        // The sizes are stored width first, so entry 1 is the height.
        SetEveryOutputDims(output_blobs_,
                           {batch, channel, param->adaptive_output_size[1], param->adaptive_output_size[0]});
        return Status();
    }

    RETURN_ON_NEQ(CheckPoolingInput(*param, input_blobs_, output_blobs_, 2, "PoolingLayer", layer_name_, ignore_error),
                  KRN_OK);
    // The kernels may be changed here, so they are read from the record only afterwards.
    FillPoolingKernels(*param, input_dims, 2);
    const int64_t kernel_w = param->kernels[0];
    const int64_t kernel_h = param->kernels[1];
    const int64_t stride_w = param->strides[0];
    const int64_t stride_h = param->strides[1];
    std::vector<int>& pads = param->pads;

    int64_t height_out = 0;
    int64_t width_out = 0;
    if (param->pad_type == 0 || param->pad_type == 1) {
        // Neither branch consults ceil_mode. With height 8, kernel 3 and stride 2, type 0 gives 4
        // rows and a total pad of 3 * 2 + 3 - 8 = 1, split 0 and 1; type 1 gives 6 / 2 = 3 rows
        // and a total of -1, split 0 and -1.
        if (param->pad_type == 0) {
            height_out = RoundQuotient(height, stride_h, true);
            width_out = RoundQuotient(width, stride_w, true);
        } else {
            height_out = RoundQuotient(height - kernel_h + 1, stride_h, true);
            width_out = RoundQuotient(width - kernel_w + 1, stride_w, true);
        }
        // Negative totals stay: they only trim the end of the last window.
        const int64_t total_h = (height_out - 1) * stride_h + kernel_h - height;
        const int64_t total_w = (width_out - 1) * stride_w + kernel_w - width;
        if (!FitsInt({height_out, width_out, total_h, total_w})) {
            return RefuseNamingLayer("PoolingLayer", layer_name_, kSizeOutOfRange, ignore_error);
        }
        pads[0] = static_cast<int>(total_w / 2);
        pads[1] = static_cast<int>(total_w - total_w / 2);
        pads[2] = static_cast<int>(total_h / 2);
        pads[3] = static_cast<int>(total_h - total_h / 2);
    } else if (param->pad_type == -1) {
        const bool round_up = param->ceil_mode == 1;
        // Both given pads count here, unlike 3-D pooling, which doubles the begin pad. Height 8,
        // kernel 3, stride 2 and pads 1 and 1 give 7 / 2: rounded down that is 4 rows with an end
        // pad of 0, rounded up 5 rows with an end pad of 2.
        height_out = RoundQuotient(int64_t{height} + pads[2] + pads[3] - kernel_h, stride_h, round_up) + 1;
        width_out = RoundQuotient(int64_t{width} + pads[0] + pads[1] - kernel_w, stride_w, round_up) + 1;
        // The end pads the last windows need.
        int64_t pad_b = (height_out - 1) * stride_h + kernel_h - height - pads[2];
        int64_t pad_r = (width_out - 1) * stride_w + kernel_w - width - pads[0];
        if (!FitsInt({height_out, width_out, pad_b, pad_r})) {
            return RefuseNamingLayer("PoolingLayer", layer_name_, kSizeOutOfRange, ignore_error);
        }
        // A negative end pad means the windows stop short of the input's edge. It becomes 0 if the
        // count stays the same: height 9, kernel 2, stride 3 without pads gives 3 rows and an end
        // pad of -1, and with 0 the count is still 7 / 3 + 1 = 3.
        if (pad_b < 0 || pad_r < 0) {
            pad_b = std::max<int64_t>(pad_b, 0);
            pad_r = std::max<int64_t>(pad_r, 0);
            const int64_t height_check =
                RoundQuotient(int64_t{height} + pads[2] + pad_b - kernel_h, stride_h, round_up) + 1;
            const int64_t width_check =
                RoundQuotient(int64_t{width} + pads[0] + pad_r - kernel_w, stride_w, round_up) + 1;
            if (height_check != height_out || width_check != width_out) {
                return RefuseShape(kGlobalPooling, ignore_error);
            }
        }
        // Only the end pads are replaced; the begin pads stay as given.
        pads[3] = static_cast<int>(pad_b);
        pads[1] = static_cast<int>(pad_r);
    } else {
        if (!ignore_error) {
            LOGE("Error: PoolingLayer %s, maybe it is the case for global pooling\n", layer_name_.c_str());
        }
        return Status(KRNERR_PARAM_ERR, kGlobalPooling);
    }

    SetEveryOutputDims(output_blobs_, {batch, channel, static_cast<int>(height_out), static_cast<int>(width_out)});
    return Status();
}

REGISTER_LAYER(PoolingLayer, LAYER_POOLING);

}  // namespace krni
