/*
 * Defines the MinLayer kind for LAYER_MINIMUM, with MultidirBroadcastLayer's shape step.
 */
#include "krn/layer/multidir_broadcast_layer.h"

namespace krni {

DEFINE_LAYER_KIND(MinLayer, LAYER_MINIMUM);

}  // namespace krni
