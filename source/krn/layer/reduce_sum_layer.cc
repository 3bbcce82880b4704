/*
 * Defines ReduceSumLayer for LAYER_REDUCE_SUM through the macro shared by the reduce layers.
 */
#include "krn/layer/reduce_layer.h"

namespace krni {

DEFINE_LAYER_KIND(ReduceSumLayer, LAYER_REDUCE_SUM);

}  // namespace krni
