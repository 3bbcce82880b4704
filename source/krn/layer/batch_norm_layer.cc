#include "krn/layer/elementwise_layer.h"

namespace krni {

BatchNormLayer::~BatchNormLayer() = default;

// Both types build the same class, which reports LAYER_BATCH_NORM, so the
// extended kind runs the batch norm acceleration.
REGISTER_LAYER(BatchNormLayer, LAYER_BATCH_NORM);
REGISTER_LAYER(BatchNormLayer, LAYER_BATCH_NORM_EX);

}  // namespace krni
