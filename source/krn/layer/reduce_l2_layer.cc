/*
 * Registers the L2 reduction, whose shape rule is ReduceLayer's.
 */
#include "krn/layer/reduce_layer.h"

namespace krni {

DEFINE_LAYER_KIND(ReduceL2Layer, LAYER_REDUCE_L2);

}  // namespace krni
