#include "krn/core/macro.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/same_shape_layer.h"
#include "krn/layer/spatial_layer_utils.h"

namespace krni {

AcrossChannelsLayer::AcrossChannelsLayer(LayerType type, const char* layer_class)
    : SameShapeLayer(type), layer_class_(layer_class) {}

AcrossChannelsLayer::~AcrossChannelsLayer() = default;

Status AcrossChannelsLayer::InferOutputShape(bool ignore_error) {
    RETURN_ON_NEQ(SameShapeLayer::InferOutputShape(ignore_error), KRN_OK);
    return CheckSpatialInput(input_blobs_, output_blobs_, 2, layer_class_, layer_name_, ignore_error);
}

LRNLayer::LRNLayer() : AcrossChannelsLayer(LAYER_LRN, "LRNLayer") {}

LRNLayer::~LRNLayer() = default;

REGISTER_LAYER(LRNLayer, LAYER_LRN);

}  // namespace krni
