#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(PReluLayer, LAYER_PRELU);

}  // namespace krni
