/*
 * Registers the L1 reduction, whose shape rule is ReduceLayer's.
 */
#include "krn/layer/reduce_layer.h"

namespace krni {

DEFINE_LAYER_KIND(ReduceL1Layer, LAYER_REDUCE_L1);

}  // namespace krni
