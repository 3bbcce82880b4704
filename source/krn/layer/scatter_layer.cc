#include "krn/layer/scatter_layer.h"

#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

ScatterLayer::ScatterLayer() : BaseLayer(LAYER_SCATTER) {}

ScatterLayer::~ScatterLayer() = default;

Status ScatterLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    return TakeFirstInputDims(input_blobs_, output_blobs_);
}

REGISTER_LAYER(ScatterLayer, LAYER_SCATTER);

}  // namespace krni
