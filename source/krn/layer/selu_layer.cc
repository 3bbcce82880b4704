/*
 * Defines SeluLayer as the LAYER_SELU kind, using the shared elementwise declarations.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(SeluLayer, LAYER_SELU);

}  // namespace krni
