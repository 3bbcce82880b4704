#include "krn/layer/same_shape_layer.h"

namespace krni {

DEFINE_LAYER_KIND(NormalizeLayer, LAYER_NORMALIZE);

}  // namespace krni
