/*
 * Defines AcosLayer for LAYER_ACOS, with no code of its own here.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(AcosLayer, LAYER_ACOS);

}  // namespace krni
