/*
 * Defines ReduceLogSumExpLayer for LAYER_REDUCE_LOG_SUM_EXP through the macro shared by the reduce
 * layers.
 */
#include "krn/layer/reduce_layer.h"

namespace krni {

DEFINE_LAYER_KIND(ReduceLogSumExpLayer, LAYER_REDUCE_LOG_SUM_EXP);

}  // namespace krni
