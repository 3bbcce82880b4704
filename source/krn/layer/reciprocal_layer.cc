/*
 * Defines the reciprocal kind; it adds no rule of its own.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(ReciprocalLayer, LAYER_RECIPROCAL);

}  // namespace krni
