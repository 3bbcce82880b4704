/*
 * Defines the MaxLayer kind for LAYER_MAXIMUM, with MultidirBroadcastLayer's shape step.
 */
#include "krn/layer/multidir_broadcast_layer.h"

namespace krni {

DEFINE_LAYER_KIND(MaxLayer, LAYER_MAXIMUM);

}  // namespace krni
