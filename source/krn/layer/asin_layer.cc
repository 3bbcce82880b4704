/*
 * Ties AsinLayer to LAYER_ASIN through one macro, with no inference step written out here.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(AsinLayer, LAYER_ASIN);

}  // namespace krni
