/*
 * Defines the error function kind, with its shape step inherited from OneOperandLayer.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(ErfLayer, LAYER_ERF);

}  // namespace krni
