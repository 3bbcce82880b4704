/*
 * Infers the output size of a 2-D transposed convolution and, for the computed pad types, the pads
 * that yield it. InferOutputShape checks the inputs and the pad type, then solves width and height
 * in one loop, and assigns output 0's dims only after the group, size and weight checks pass. A
 * late refusal therefore leaves those dims unassigned here, although the loop may already have
 * rewritten pads in the record.
 */
#include "krn/layer/deconv_layer.h"

#include <algorithm>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/spatial_layer_utils.h"

namespace krni {

namespace {

constexpr int kDeconvAxes = 2;

}  // namespace

DeconvLayer::DeconvLayer() : BaseLayer(LAYER_DECONVOLUTION) {
    derives_param_ = true;
}

DeconvLayer::~DeconvLayer() = default;

Status DeconvLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    auto* param = RefreshDerivedParam<ConvLayerParam>();
    if (!param) {
        return Status(KRNERR_PARAM_ERR, kParamNil);
    }
    RETURN_ON_NEQ(CheckConvInput(*param, input_blobs_, output_blobs_, kDeconvAxes, "DeconvLayer", layer_name_, ignore_error),
                  KRN_OK);
    const int pad_type = param->pad_type;
    if (pad_type < -1 || pad_type > 3) {
        if (!ignore_error) {
            LOGE("Error: DeconvLayer dont support pad type: %d\n", pad_type);
        }
        return Status(KRNERR_PARAM_ERR, "Error: DeconvLayer dont support pad type");
    }

    const DimsVector& input_dims = input_blobs_[0]->GetBlobDesc().dims;
    std::vector<int>& pads = param->pads;
    // Axis i: 0 width, 1 height.
    int out[kDeconvAxes];
    for (int i = 0; i < kDeconvAxes; ++i) {
        // The dims are (N, C, H, W), so axis 0 reads index 3 and axis 1 reads index 2.
        const int64_t in = input_dims[1 + kDeconvAxes - i];
        const int64_t stride = param->strides[i];
        const int64_t kernel_extent = (int64_t{param->kernels[i]} - 1) * param->dilations[i] + 1;
        int64_t length = 0;
        if (pad_type == -1) {
            // Input 3, stride 2, kernel extent 3 and pads 1 and 1 give 4 + 3 - 2 = 5.
            length = (in - 1) * stride + kernel_extent - pads[2 * i] - int64_t{pads[2 * i + 1]};
        } else if (pad_type == 1) {
            length = in * stride + std::max<int64_t>(kernel_extent - stride, 0);
        } else if (pad_type == 2) {
            length = in * stride - stride - kernel_extent + 2;
        } else {
            length = in * stride;
        }
        // Total is the padding that turns the unpadded size into length. Both must fit an int,
        // because both may be narrowed below.
        int64_t total = (in - 1) * stride + kernel_extent - length;
        if (!FitsInt({length, total})) {
            return RefuseNamingLayer("DeconvLayer", layer_name_, kSizeOutOfRange, ignore_error);
        }
        out[i] = static_cast<int>(length);
        if (pad_type == -1) {
            continue;
        }
        if (pad_type == 3) {
            // The larger half goes first.
            total = std::max<int64_t>(total, 0);
            pads[2 * i] = static_cast<int>(total - total / 2);
            pads[2 * i + 1] = static_cast<int>(total / 2);
        } else {
            // Input 3, stride 2 and extent 3 under type 0 give length 6 and total 1, hence pads 0
            // and 1; type 3 gives 1 and 0. An extent below the stride makes total negative, and
            // the end pad then takes the odd unit: -1 becomes 0 and -1.
            pads[2 * i] = static_cast<int>(total / 2);
            pads[2 * i + 1] = static_cast<int>(total - total / 2);
        }
    }

    if (param->group == 0) {
        return Status(KRNERR_INVALID_GROUP, "Error: invalid group param");
    }
    if (out[1] <= 0 || out[0] <= 0) {
        if (!ignore_error) {
            LOGE("Error: invalid deconv param, height_out(%d) or width_out(%d) is less than zero\n", out[1], out[0]);
        }
        return Status(KRNERR_PARAM_ERR, "Error: invalid deconv param, height_out or width_out is less than zero");
    }
    RETURN_ON_NEQ(CheckConvWeightCounts(*param, resource_, input_dims[1], kDeconvAxes, true, "DeconvLayer",
                                        layer_name_, ignore_error),
                  KRN_OK);
    output_blobs_[0]->GetBlobDesc().dims = {input_dims[0], param->output_channel, out[1], out[0]};
    return Status();
}

REGISTER_LAYER(DeconvLayer, LAYER_DECONVOLUTION);

}  // namespace krni
