#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(BiasAddLayer, LAYER_BIAS_ADD);

}  // namespace krni
