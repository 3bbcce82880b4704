/*
 * Defines AddLayer for LAYER_ADD on the multidirectional broadcast header.
 */
#include "krn/layer/multidir_broadcast_layer.h"

namespace krni {

DEFINE_LAYER_KIND(AddLayer, LAYER_ADD);

}  // namespace krni
