/*
 * Defines LogSigmoidLayer's destructor and registers the class under LAYER_LOGSIGMOID.
 */
#include "krn/layer/elementwise_layer.h"

namespace krni {

DEFINE_LAYER_KIND(LogSigmoidLayer, LAYER_LOGSIGMOID);

}  // namespace krni
