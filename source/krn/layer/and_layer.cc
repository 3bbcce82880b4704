/*
 * Defines AndLayer for LAYER_AND on the multidirectional broadcast header.
 */
#include "krn/layer/multidir_broadcast_layer.h"

namespace krni {

DEFINE_LAYER_KIND(AndLayer, LAYER_AND);

}  // namespace krni
