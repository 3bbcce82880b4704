/*
 * Defines ReluLayer for LAYER_RELU through a macro reached by the elementwise header.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(ReluLayer, LAYER_RELU);

}  // namespace krni
