#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(SignedMulLayer, LAYER_SIGNED_MUL);

}  // namespace krni
