/*
 * Defines SquaredDifferenceLayer for LAYER_SQUARED_DIFFERENCE through the shared multidirectional
 * broadcast macro.
 */
#include "krn/layer/multidir_broadcast_layer.h"

namespace krni {

DEFINE_LAYER_KIND(SquaredDifferenceLayer, LAYER_SQUARED_DIFFERENCE);

}  // namespace krni
