/*
 * Defines the NegLayer kind for LAYER_NEG on the elementwise layer header.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(NegLayer, LAYER_NEG);

}  // namespace krni
