#include "krn/layer/same_shape_layer.h"

namespace krni {

DEFINE_LAYER_KIND(LRNLayer, LAYER_LRN);

}  // namespace krni
