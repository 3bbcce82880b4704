/*
 * Defines SqrtLayer for LAYER_SQRT through the shared elementwise layer macro.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(SqrtLayer, LAYER_SQRT);

}  // namespace krni
