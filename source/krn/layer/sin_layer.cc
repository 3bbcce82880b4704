/*
 * Defines SinLayer as the LAYER_SIN kind, using the shared elementwise declarations.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(SinLayer, LAYER_SIN);

}  // namespace krni
