/*
 * Defines SignLayer as the LAYER_SIGN kind, using the shared elementwise declarations.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(SignLayer, LAYER_SIGN);

}  // namespace krni
