/*
 * Defines the floor kind, with its shape step inherited from OneOperandLayer.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(FloorLayer, LAYER_FLOOR);

}  // namespace krni
