/*
 * Defines TanLayer for LAYER_TAN through the shared elementwise layer macro.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(TanLayer, LAYER_TAN);

}  // namespace krni
