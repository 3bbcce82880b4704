#include "krn/layer/elementwise_layer.h"

#include "krn/layer/broadcast_dims.h"

namespace krni {

ElementwiseLayer::ElementwiseLayer(LayerType type) : BaseLayer(type) {}

ElementwiseLayer::~ElementwiseLayer() = default;

Status ElementwiseLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    return BroadcastInputsToOutput(input_blobs_, output_blobs_, layer_name_, ignore_error);
}

}  // namespace krni
