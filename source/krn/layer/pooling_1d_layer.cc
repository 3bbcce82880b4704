#include "krn/layer/pooling_1d_layer.h"

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/spatial_layer_utils.h"

namespace krni {

Pooling1DLayer::Pooling1DLayer() : BaseLayer(LAYER_POOLING_1D) {
    derives_param_ = true;
}

Pooling1DLayer::~Pooling1DLayer() = default;

Status Pooling1DLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    auto* param = RefreshDerivedParam<PoolingLayerParam>();
    if (!param) {
        return Status(KRNERR_PARAM_ERR, kParamNil);
    }
    RETURN_ON_NEQ(
        CheckPoolingInput(*param, input_blobs_, output_blobs_, 1, "Pooling1DLayer", layer_name_, ignore_error), KRN_OK);
    const DimsVector& input_dims = input_blobs_[0]->GetBlobDesc().dims;
    FillPoolingKernels(*param, input_dims, 1);
    const int64_t length = input_dims[2];
    const int64_t kernel = param->kernels[0];
    const int64_t stride = param->strides[0];
    std::vector<int>& pads = param->pads;

    int64_t length_out = 0;
    if (param->pad_type == 0 || param->pad_type == 1) {
        if (param->pad_type == 1) {
            length_out = RoundQuotient(length - kernel + 1, stride, true);
        } else {
            length_out = RoundQuotient(length, stride, param->ceil_mode == 1);
        }
        // The begin pad is the total over the stride, rounded up (not half of
        // it, as 2-D pooling places it): stored 1-D models rely on this
        // alignment, in which a stride of 1 puts the whole total in front.
        const int64_t total = (length_out - 1) * stride + kernel - length;
        const int64_t pad_begin = RoundQuotient(total, stride, true);
        if (!FitsInt({length_out, total, pad_begin, total - pad_begin})) {
            return RefuseNamingLayer("Pooling1DLayer", layer_name_, kSizeOutOfRange, ignore_error);
        }
        pads[0] = static_cast<int>(pad_begin);
        pads[1] = static_cast<int>(total - pad_begin);
    } else if (param->pad_type == -1) {
        // The reader stores equal begin and end pads, so the begin pad counts
        // twice and the end pad is derived.
        const bool round_up = param->ceil_mode == 1;
        length_out = RoundQuotient(length + 2 * int64_t{pads[0]} - kernel, stride, round_up) + 1;
        const int64_t pad_end = (length_out - 1) * stride + kernel - length - pads[0];
        if (!FitsInt({length_out, pad_end})) {
            return RefuseNamingLayer("Pooling1DLayer", layer_name_, kSizeOutOfRange, ignore_error);
        }
        if (pad_end >= 0) {
            pads[1] = static_cast<int>(pad_end);
        } else if (RoundQuotient(length + pads[0] - kernel, stride, round_up) + 1 == length_out) {
            pads[1] = 0;
        } else {
            return RefuseShape("Error: Pooling1DLayer, maybe it is the case for global pooling", ignore_error);
        }
    } else {
        return RefuseShape("Error: Pooling3DLayer, maybe it is the case for global pooling", ignore_error);
    }

    SetEveryOutputDims(output_blobs_, {input_dims[0], input_dims[1], static_cast<int>(length_out)});
    return Status();
}

REGISTER_LAYER(Pooling1DLayer, LAYER_POOLING_1D);

}  // namespace krni
