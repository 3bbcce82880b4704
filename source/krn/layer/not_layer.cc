/*
 * Defines the NotLayer kind for LAYER_NOT on the elementwise layer header.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(NotLayer, LAYER_NOT);

}  // namespace krni
