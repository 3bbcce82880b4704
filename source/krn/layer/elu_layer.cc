/*
 * Defines the ELU kind, with its shape step inherited from OneOperandLayer.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(EluLayer, LAYER_ELU);

}  // namespace krni
