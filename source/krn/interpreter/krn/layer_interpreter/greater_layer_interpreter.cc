/*
 * Registers LAYER_GREATER with a class that adds nothing to the multidirectional broadcast base,
 * so tokens and weights are handled entirely there.
 */
#include "krn/interpreter/krn/layer_interpreter/multidir_broadcast_layer_interpreter.h"

namespace krni {

class GreaterLayerInterpreter : public MultidirBroadcastLayerInterpreter {};

REGISTER_LAYER_INTERPRETER(GreaterLayerInterpreter, LAYER_GREATER);

}  // namespace krni
