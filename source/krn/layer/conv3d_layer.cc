/*
 * Infers the output of a convolution over three spatial axes and settles its padding. One loop
 * computes the extent of each axis and, for pad types 0 and 1, writes the pads into the layer's
 * derived record. Strides, kernels, pads and extents run innermost first, the reverse of the dims,
 * so indices are flipped on reading the input and on writing the output. Group, extents and weight
 * counts are checked after the loop.
 */
#include "krn/layer/conv3d_layer.h"

#include <algorithm>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/spatial_layer_utils.h"

namespace krni {

namespace {

constexpr int kConv3dAxes = 3;
constexpr int kDepth = 2;

}  // namespace

Conv3DLayer::Conv3DLayer() : BaseLayer(LAYER_CONVOLUTION_3D) {
    derives_param_ = true;
}

Conv3DLayer::~Conv3DLayer() = default;

Status Conv3DLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    auto* param = RefreshDerivedParam<ConvLayerParam>();
    if (!param) {
        return Status(KRNERR_PARAM_ERR, kParamNil);
    }
    // The loop indexes the record's lists and divides by the strides, so it relies on this check
    // having passed.
    RETURN_ON_NEQ(CheckConvInput(*param, input_blobs_, output_blobs_, kConv3dAxes, "Conv3DLayer", layer_name_, ignore_error),
                  KRN_OK);
    const int pad_type = param->pad_type;
    if (pad_type != -1 && pad_type != 0 && pad_type != 1) {
        if (!ignore_error) {
            LOGE("Error: Conv3DLayer dont support pad type: %d\n", pad_type);
        }
        return Status(KRNERR_PARAM_ERR, "Error: Conv3DLayer dont support pad type");
    }

    const DimsVector& input_dims = input_blobs_[0]->GetBlobDesc().dims;
    // A reference, so the pads written below land in the derived record.
    std::vector<int>& pads = param->pads;
    // Axis i: 0 width, 1 height, 2 depth.
    int out[kConv3dAxes];
    for (int i = 0; i < kConv3dAxes; ++i) {
        // The index is 4 - i: axis 0 reads dims[4], axis 1 dims[3] and axis 2 dims[2].
        const int64_t in = input_dims[1 + kConv3dAxes - i];
        const int64_t stride = param->strides[i];
        // One less than the dilated kernel's span: kernel 3 with dilation 2 spans 5 cells and
        // gives 4. The 64-bit type keeps the product from overflowing int.
        const int64_t extent = (int64_t{param->kernels[i]} - 1) * param->dilations[i];
        int64_t length = 0;
        int64_t total = 0;
        if (pad_type == -1) {
            // Symmetric: the end pads are not read.
            length = (in + 2 * int64_t{pads[2 * i]} - extent - 1) / stride + 1;
        } else {
            length = pad_type == 0 ? RoundQuotient(in, stride, true) : RoundQuotient(in - extent, stride, true);
            // Cells the windows cover beyond the input, negative when they leave some unread:
            // input 8, kernel 3, stride 2 and type 0 give length 4 and total 3 * 2 + 3 - 8 = 1.
            total = (length - 1) * stride + extent + 1 - in;
        }
        // Must precede the narrowing casts below, which would otherwise change the values.
        if (!FitsInt({length, total})) {
            return RefuseNamingLayer("Conv3DLayer", layer_name_, kSizeOutOfRange, ignore_error);
        }
        out[i] = static_cast<int>(length);
        if (pad_type == -1) {
            continue;
        }
        const int begin = static_cast<int>(total / 2);
        // The end takes the odd cell: a total of 1 splits into 0 and 1. A total of -2 splits into
        // -1 and -1, stored as -1 and 0 for width or height but 0 and -1 for depth.
        const int end = static_cast<int>(total - total / 2);
        // Width and height clamp the end pad, depth the begin pad.
        pads[2 * i] = i == kDepth ? std::max(begin, 0) : begin;
        pads[2 * i + 1] = i == kDepth ? end : std::max(end, 0);
    }

    if (param->group == 0) {
        return Status(KRNERR_INVALID_GROUP, "Error: invalid group param");
    }
    // The depth is checked too: an empty or negative depth has no output.
    if (out[0] <= 0 || out[1] <= 0 || out[2] <= 0) {
        return Status(KRNERR_PARAM_ERR, "Error: invalid conv param, height_out or width_out is less than zero");
    }
    RETURN_ON_NEQ(CheckConvWeightCounts(*param, resource_, input_dims[1], kConv3dAxes, false, "Conv3DLayer",
                                        layer_name_, ignore_error),
                  KRN_OK);
    BlobDesc& desc = output_blobs_[0]->GetBlobDesc();
    // The extents are stored width first, so they are written back in reverse.
    desc.dims = {input_dims[0], param->output_channel, out[2], out[1], out[0]};
    desc.data_format = DATA_FORMAT_NCDHW;
    return Status();
}

REGISTER_LAYER(Conv3DLayer, LAYER_CONVOLUTION_3D);

}  // namespace krni
