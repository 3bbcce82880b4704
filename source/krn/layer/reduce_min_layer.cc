/*
 * Defines ReduceMinLayer for LAYER_REDUCE_MIN through the macro shared by the reduce layers.
 */
#include "krn/layer/reduce_layer.h"

namespace krni {

DEFINE_LAYER_KIND(ReduceMinLayer, LAYER_REDUCE_MIN);

}  // namespace krni
