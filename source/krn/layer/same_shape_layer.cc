/*
 * Passes input 0's dims on as the output shape; the status returned is that of TakeFirstInputDims
 * alone.
 */
#include "krn/layer/same_shape_layer.h"

#include "krn/layer/layer_input_utils.h"

namespace krni {

SameShapeLayer::SameShapeLayer(LayerType type) : BaseLayer(type) {}

SameShapeLayer::~SameShapeLayer() = default;

Status SameShapeLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    return TakeFirstInputDims(input_blobs_, output_blobs_);
}

}  // namespace krni
