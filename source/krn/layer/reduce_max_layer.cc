/*
 * Defines ReduceMaxLayer for LAYER_REDUCE_MAX through the macro shared by the reduce layers.
 */
#include "krn/layer/reduce_layer.h"

namespace krni {

DEFINE_LAYER_KIND(ReduceMaxLayer, LAYER_REDUCE_MAX);

}  // namespace krni
