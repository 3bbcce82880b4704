#include "krn/layer/scatter_nd_layer.h"

#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

ScatterNDLayer::ScatterNDLayer() : BaseLayer(LAYER_SCATTER_ND) {}

ScatterNDLayer::~ScatterNDLayer() = default;

Status ScatterNDLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    return TakeFirstInputDims(input_blobs_, output_blobs_);
}

REGISTER_LAYER(ScatterNDLayer, LAYER_SCATTER_ND);

}  // namespace krni
