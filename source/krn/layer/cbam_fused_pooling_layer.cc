/*
 * Sizes the outputs of a layer that collapses both spatial axes of a 4-dim input: the blobs are
 * checked first, then the rank, and only then are the output dims written.
 */
#include "krn/layer/cbam_fused_pooling_layer.h"

#include "krn/core/macro.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

CbamFusedPoolingLayer::CbamFusedPoolingLayer() : BaseLayer(LAYER_CBAM_FUSED_POOLING) {}

CbamFusedPoolingLayer::~CbamFusedPoolingLayer() = default;

Status CbamFusedPoolingLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_), KRN_OK);
    const DimsVector& dims = input_blobs_[0]->GetBlobDesc().dims;
    if (dims.size() != 4) {
        return Status(KRNERR_PARAM_ERR, "CbamFusedPoolingLayer needs an input of 4 dims");
    }
    // Batch and channels carry over while height and width become 1: an input of (2, 64, 7, 7)
    // gives each output (2, 64, 1, 1).
    for (Blob* output : output_blobs_) {
        output->GetBlobDesc().dims = {dims[0], dims[1], 1, 1};
    }
    return Status();
}

Status CbamFusedPoolingLayer::InferOutputDataType() {
    return BaseLayer::InferOutputDataType();
}

REGISTER_LAYER(CbamFusedPoolingLayer, LAYER_CBAM_FUSED_POOLING);

}  // namespace krni
