/*
 * Defines ReduceProdLayer for LAYER_REDUCE_PROD through the macro shared by the reduce layers.
 */
#include "krn/layer/reduce_layer.h"

namespace krni {

DEFINE_LAYER_KIND(ReduceProdLayer, LAYER_REDUCE_PROD);

}  // namespace krni
