#include "krn/layer/same_shape_layer.h"

namespace krni {

DEFINE_LAYER_KIND(SoftmaxLayer, LAYER_SOFTMAX);

}  // namespace krni
