/*
 * Sizes the outputs of a layer that collapses the channel axis of a 4-dim input and keeps its
 * spatial axes; blob and rank checks come before any output dims are written.
 */
#include "krn/layer/cbam_fused_reduce_layer.h"

#include "krn/core/macro.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

CbamFusedReduceLayer::CbamFusedReduceLayer() : BaseLayer(LAYER_CBAM_FUSED_REDUCE) {}

CbamFusedReduceLayer::~CbamFusedReduceLayer() = default;

Status CbamFusedReduceLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_), KRN_OK);
    const DimsVector& dims = input_blobs_[0]->GetBlobDesc().dims;
    if (dims.size() != 4) {
        return Status(KRNERR_PARAM_ERR, "CbamFusedReduceLayer needs an input of 4 dims");
    }
    // The 2 holds whatever the input's channel count is: (1, 64, 7, 5) gives each output (1, 2, 7,
    // 5).
    for (Blob* output : output_blobs_) {
        output->GetBlobDesc().dims = {dims[0], 2, dims[2], dims[3]};
    }
    return Status();
}

Status CbamFusedReduceLayer::InferOutputDataType() {
    return BaseLayer::InferOutputDataType();
}

REGISTER_LAYER(CbamFusedReduceLayer, LAYER_CBAM_FUSED_REDUCE);

}  // namespace krni
