/*
 * Defines ReduceSumSquareLayer for LAYER_REDUCE_SUM_SQUARE through the macro shared by the reduce
 * layers.
 */
#include "krn/layer/reduce_layer.h"

namespace krni {

DEFINE_LAYER_KIND(ReduceSumSquareLayer, LAYER_REDUCE_SUM_SQUARE);

}  // namespace krni
