/*
 * Ties AtanLayer to LAYER_ATAN through one macro, with no inference step written out here.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(AtanLayer, LAYER_ATAN);

}  // namespace krni
