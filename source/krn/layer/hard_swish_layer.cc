/*
 * One macro line ties HardSwishLayer to LAYER_HARDSWISH, with no code besides.
 */
#include "krn/layer/multidir_broadcast_layer.h"

namespace krni {

DEFINE_LAYER_KIND(HardSwishLayer, LAYER_HARDSWISH);

}  // namespace krni
