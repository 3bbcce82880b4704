/*
 * Defines ReduceLogSumLayer for LAYER_REDUCE_LOG_SUM through the macro shared by the reduce
 * layers.
 */
#include "krn/layer/reduce_layer.h"

namespace krni {

DEFINE_LAYER_KIND(ReduceLogSumLayer, LAYER_REDUCE_LOG_SUM);

}  // namespace krni
