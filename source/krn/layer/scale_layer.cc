#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(ScaleLayer, LAYER_SCALE);

}  // namespace krni
