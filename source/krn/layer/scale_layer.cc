/*
 * Builds ScaleLayer as a BatchNormLayer that carries its own layer type and class name.
 */
#include "krn/layer/channel_weights_layer.h"
#include "krn/layer/layer_creator.h"

namespace krni {

ScaleLayer::ScaleLayer() : BatchNormLayer(LAYER_SCALE, "ScaleLayer") {}

ScaleLayer::~ScaleLayer() = default;

REGISTER_LAYER(ScaleLayer, LAYER_SCALE);

}  // namespace krni
