#include "krn/layer/scatter_elements_layer.h"

#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

ScatterElementsLayer::ScatterElementsLayer() : BaseLayer(LAYER_SCATTER_ELEMENTS) {}

ScatterElementsLayer::~ScatterElementsLayer() = default;

Status ScatterElementsLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    return TakeFirstInputDims(input_blobs_, output_blobs_);
}

Status ScatterElementsLayer::InferOutputDataType() {
    Status status = BaseLayer::InferOutputDataType();
    if (!output_blobs_.empty() && output_blobs_[0]) {
        output_blobs_[0]->GetBlobDesc().data_type = DATA_TYPE_FLOAT;
    }
    return status;
}

REGISTER_LAYER(ScatterElementsLayer, LAYER_SCATTER_ELEMENTS);

}  // namespace krni
