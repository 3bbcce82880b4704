/*
 * Defines the GELU kind, with its shape step inherited from OneOperandLayer.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(GeluLayer, LAYER_GELU);

}  // namespace krni
