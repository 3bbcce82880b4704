/*
 * Defines the MulLayer kind for LAYER_MUL, with MultidirBroadcastLayer's shape step.
 */
#include "krn/layer/multidir_broadcast_layer.h"

namespace krni {

DEFINE_LAYER_KIND(MulLayer, LAYER_MUL);

}  // namespace krni
