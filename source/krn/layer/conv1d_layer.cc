/*
 * Infers the output of a convolution over one spatial axis by passing that axis to the extents
 * rule of the 2-D layer. The record is refreshed and checked first, because the extents rule
 * indexes its lists and may write pads into it. Weight counts are tested last, before the output
 * dims are set.
 */
#include "krn/layer/conv1d_layer.h"

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/layer/conv_layer.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/spatial_layer_utils.h"

namespace krni {

Conv1DLayer::Conv1DLayer() : BaseLayer(LAYER_CONVOLUTION_1D) {
    // The extents rule may write pads, so the layer works on a derived record.
    derives_param_ = true;
}

Conv1DLayer::~Conv1DLayer() = default;

Status Conv1DLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    auto* param = RefreshDerivedParam<ConvLayerParam>();
    if (!param) {
        return Status(KRNERR_PARAM_ERR, kParamNil);
    }
    RETURN_ON_NEQ(CheckConvInput(*param, input_blobs_, output_blobs_, 1, "Conv1DLayer", layer_name_, ignore_error),
                  KRN_OK);
    const DimsVector& input_dims = input_blobs_[0]->GetBlobDesc().dims;
    const int in[1] = {input_dims[2]};
    int out[1] = {0};
    RETURN_ON_NEQ(InferConvExtents(*param, in, 1, out, layer_name_, ignore_error), KRN_OK);
    // InferConvExtents does not reject empty results: length 2, kernel 5, stride 1 and no pads
    // give (2 - 4 - 1) / 1 + 1 = -2, refused here.
    if (out[0] <= 0) {
        if (!ignore_error) {
            LOGE("Error: invalid conv param, height_out(%d) less than zero\n", out[0]);
        }
        return Status(KRNERR_PARAM_ERR, "invalid conv param, height_out or width_out is less than zero");
    }
    RETURN_ON_NEQ(CheckConvWeightCounts(*param, resource_, input_dims[1], 1, false, "Conv1DLayer", layer_name_,
                                        ignore_error),
                  KRN_OK);
    output_blobs_[0]->GetBlobDesc().dims = {input_dims[0], param->output_channel, out[0]};
    return Status();
}

REGISTER_LAYER(Conv1DLayer, LAYER_CONVOLUTION_1D);

}  // namespace krni
