/*
 * Defines SubLayer for LAYER_SUB through the shared multidirectional broadcast macro.
 */
#include "krn/layer/multidir_broadcast_layer.h"

namespace krni {

DEFINE_LAYER_KIND(SubLayer, LAYER_SUB);

}  // namespace krni
