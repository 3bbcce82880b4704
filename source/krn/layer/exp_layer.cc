/*
 * Defines the exponential kind, with its shape step inherited from OneOperandLayer.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(ExpLayer, LAYER_EXP);

}  // namespace krni
