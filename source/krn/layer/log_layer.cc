/*
 * Defines LogLayer's destructor and registers the class under LAYER_LOG.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(LogLayer, LAYER_LOG);

}  // namespace krni
