/*
 * Defines Relu6Layer for LAYER_RELU6 through a macro reached by the elementwise header.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(Relu6Layer, LAYER_RELU6);

}  // namespace krni
