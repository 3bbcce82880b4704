/*
 * Defines SoftplusLayer as the LAYER_SOFTPLUS kind, using the shared elementwise declarations.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(SoftplusLayer, LAYER_SOFTPLUS);

}  // namespace krni
