/*
 * Binds CosLayer to LAYER_COS through the shared macro, adding no code.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(CosLayer, LAYER_COS);

}  // namespace krni
