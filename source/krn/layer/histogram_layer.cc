/*
 * Gives a histogram its output shape and element type, neither of which depends on the input's
 * dims. The bin count comes from the layer's parameters, so these are checked before the blobs are
 * looked at.
 */
#include "krn/layer/histogram_layer.h"

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/histogram_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

HistogramLayer::HistogramLayer() : BaseLayer(LAYER_HISTOGRAM) {}

HistogramLayer::~HistogramLayer() = default;

Status HistogramLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    auto* param = dynamic_cast<HistogramLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_), KRN_OK);
    output_blobs_[0]->GetBlobDesc().dims = {param->bin_count};
    return Status();
}

Status HistogramLayer::InferOutputDataType() {
    // The int32 type is written after the base rule has run, so it stands whatever type that rule
    // chose.
    RETURN_ON_NEQ(BaseLayer::InferOutputDataType(), KRN_OK);
    for (Blob* blob : output_blobs_) {
        if (blob) {
            blob->GetBlobDesc().data_type = DATA_TYPE_INT32;
        }
    }
    return Status();
}

REGISTER_LAYER(HistogramLayer, LAYER_HISTOGRAM);

}  // namespace krni
