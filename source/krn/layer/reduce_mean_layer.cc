/*
 * Defines ReduceMeanLayer for LAYER_REDUCE_MEAN through the macro shared by the reduce layers.
 */
#include "krn/layer/reduce_layer.h"

namespace krni {

DEFINE_LAYER_KIND(ReduceMeanLayer, LAYER_REDUCE_MEAN);

}  // namespace krni
