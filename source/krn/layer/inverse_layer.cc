#include "krn/layer/inverse_layer.h"

#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

InverseLayer::InverseLayer() : BaseLayer(LAYER_INVERSE) {}

InverseLayer::~InverseLayer() = default;

Status InverseLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    return TakeFirstInputDims(input_blobs_, output_blobs_);
}

REGISTER_LAYER(InverseLayer, LAYER_INVERSE);

}  // namespace krni
