#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(InstanceNormLayer, LAYER_INST_BATCH_NORM);

}  // namespace krni
