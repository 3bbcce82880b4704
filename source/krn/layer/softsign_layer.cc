/*
 * Defines SoftsignLayer as the LAYER_SOFTSIGN kind, using the shared elementwise declarations.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(SoftsignLayer, LAYER_SOFTSIGN);

}  // namespace krni
