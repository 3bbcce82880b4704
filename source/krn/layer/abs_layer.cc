/*
 * Defines AbsLayer for LAYER_ABS, with no code of its own here.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(AbsLayer, LAYER_ABS);

}  // namespace krni
