/*
 * Defines SigmoidLayer as the LAYER_SIGMOID kind, using the shared elementwise declarations.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(SigmoidLayer, LAYER_SIGMOID);

}  // namespace krni
