/*
 * Defines TanhLayer for LAYER_TANH through the shared elementwise layer macro.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(TanhLayer, LAYER_TANH);

}  // namespace krni
