/*
 * Defines RsqrtLayer for LAYER_RSQRT through a macro reached by the elementwise header.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(RsqrtLayer, LAYER_RSQRT);

}  // namespace krni
