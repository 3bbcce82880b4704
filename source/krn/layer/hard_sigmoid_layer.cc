/*
 * One macro line ties HardSigmoidLayer to LAYER_HARDSIGMOID, with no code besides.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(HardSigmoidLayer, LAYER_HARDSIGMOID);

}  // namespace krni
