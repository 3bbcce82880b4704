/*
 * Defines LogSoftmaxLayer's destructor and registers the class under LAYER_LOGSOFTMAX.
 */
#include "krn/layer/softmax_layer.h"

namespace krni {

DEFINE_LAYER_KIND(LogSoftmaxLayer, LAYER_LOGSOFTMAX);

}  // namespace krni
