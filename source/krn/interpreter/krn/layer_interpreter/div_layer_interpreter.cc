/*
 * Registers LAYER_DIV with a class that adds nothing to the multidirectional broadcast base, so
 * tokens and weights are handled entirely there.
 */
#include "krn/interpreter/krn/layer_interpreter/multidir_broadcast_layer_interpreter.h"

namespace krni {

class DivLayerInterpreter : public MultidirBroadcastLayerInterpreter {};

REGISTER_LAYER_INTERPRETER(DivLayerInterpreter, LAYER_DIV);

}  // namespace krni
