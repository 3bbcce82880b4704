/*
 * Binds DivLayer to LAYER_DIV through the shared macro, adding no code.
 */
#include "krn/layer/multidir_broadcast_layer.h"

namespace krni {

DEFINE_LAYER_KIND(DivLayer, LAYER_DIV);

}  // namespace krni
