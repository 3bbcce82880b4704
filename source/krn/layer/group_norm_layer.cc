#include "krn/layer/same_shape_layer.h"

namespace krni {

DEFINE_LAYER_KIND(GroupNormLayer, LAYER_GROUP_NORM);

}  // namespace krni
