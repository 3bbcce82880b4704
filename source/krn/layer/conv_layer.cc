/*
 * Infers the output of a 2-D convolution and holds the extents rule that other convolution layers
 * can call. InferConvExtents walks the axes innermost first, computes each extent and, for pad
 * types 0 and 1, replaces the pads in the record. ConvLayer refreshes and checks its record before
 * calling it, then rejects extents below 1 and tests the weight counts. Output dims are written
 * only after all of these pass.
 */
#include "krn/layer/conv_layer.h"

#include <algorithm>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/spatial_layer_utils.h"

namespace krni {

Status InferConvExtents(ConvLayerParam& param, const int* in, int axes, int* out, const std::string& layer_name,
                        bool quiet) {
    const int pad_type = param.pad_type;
    if (pad_type != -1 && pad_type != 0 && pad_type != 1) {
        if (!quiet) {
            LOGE("Error: ConvLayer dont support pad type: %d\n", pad_type);
        }
        return Status(KRNERR_PARAM_ERR, "Error: ConvLayer dont support pad type");
    }
    std::vector<int>& pads = param.pads;
    for (int i = 0; i < axes; ++i) {
        const int64_t stride = param.strides[i];
        // One less than the dilated kernel's span, in 64 bits so that large records do not
        // overflow before FitsInt sees the result.
        const int64_t extent = (int64_t{param.kernels[i]} - 1) * param.dilations[i];
        int64_t length = 0;
        int64_t along = 0;
        if (pad_type == -1) {
            // Both pads count here: input 224, kernel 7, stride 2 and pads 3 and 3 give (224 + 6 -
            // 6 - 1) / 2 + 1 = 112.
            length = (in[i] + int64_t{pads[2 * i]} + pads[2 * i + 1] - extent - 1) / stride + 1;
        } else {
            length = pad_type == 0 ? RoundQuotient(in[i], stride, true) : RoundQuotient(in[i] - extent, stride, true);
            // Padding the windows need in total: input 10, kernel 3, stride 2 and type 0 give
            // length 5 and 4 * 2 + 3 - 10 = 1.
            along = (length - 1) * stride + extent + 1 - in[i];
        }
        // Tested before the casts. A refusal on a later axis leaves the extents and pads of the
        // earlier axes already written.
        if (!FitsInt({length, along})) {
            return RefuseNamingLayer("ConvLayer", layer_name, kSizeOutOfRange, quiet);
        }
        out[i] = static_cast<int>(length);
        if (pad_type != -1) {
            // The begin pad may be negative: it then only shifts the windows.
            pads[2 * i] = static_cast<int>(along / 2);
            // The end takes the remainder, so an odd total puts the extra cell there: 3 gives 1
            // and 2. A total of -2 gives -1 and, after the clamp, 0.
            pads[2 * i + 1] = static_cast<int>(std::max<int64_t>(along - along / 2, 0));
        }
    }
    if (param.group == 0) {
        if (!quiet) {
            LOGE("Error: ConvLayer Error: invalid group param\n");
        }
        return Status(KRNERR_INVALID_GROUP, "ConvLayer Error: invalid group param");
    }
    return Status();
}

ConvLayer::ConvLayer() : BaseLayer(LAYER_CONVOLUTION) {
    derives_param_ = true;
}

ConvLayer::~ConvLayer() = default;

Status ConvLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    auto* param = RefreshDerivedParam<ConvLayerParam>();
    if (!param) {
        return Status(KRNERR_PARAM_ERR, kParamNil);
    }
    RETURN_ON_NEQ(CheckConvInput(*param, input_blobs_, output_blobs_, 2, "ConvLayer", layer_name_, ignore_error),
                  KRN_OK);
    const DimsVector& input_dims = input_blobs_[0]->GetBlobDesc().dims;
    // Width comes first because axis 0 is the innermost; swapping the two would pair the height
    // with the width's stride, kernel and pads.
    const int in[2] = {input_dims[3], input_dims[2]};
    int out[2] = {0, 0};
    RETURN_ON_NEQ(InferConvExtents(*param, in, 2, out, layer_name_, ignore_error), KRN_OK);
    // The extents rule returns OK for zero or negative extents, so callers must reject them.
    if (out[1] <= 0 || out[0] <= 0) {
        if (!ignore_error) {
            LOGE("Error: invalid conv param, height_out(%d) or width_out(%d) is less than zero\n", out[1], out[0]);
        }
        return Status(KRNERR_PARAM_ERR, "invalid conv param, height_out or width_out is less than zero");
    }
    // Runs after the shape checks, so a bad extent is reported ahead of weights that do not fit.
    RETURN_ON_NEQ(CheckConvWeightCounts(*param, resource_, input_dims[1], 2, false, "ConvLayer", layer_name_,
                                        ignore_error),
                  KRN_OK);
    output_blobs_[0]->GetBlobDesc().dims = {input_dims[0], param->output_channel, out[1], out[0]};
    return Status();
}

REGISTER_LAYER(ConvLayer, LAYER_CONVOLUTION);

}  // namespace krni
