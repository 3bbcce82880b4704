/*
 * Defines an element-wise layer kind through the shared header's macro.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(CeilLayer, LAYER_CEIL);

}  // namespace krni
