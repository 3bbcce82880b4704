/*
 * Registers the shared broadcast coder for LAYER_ADD, adding no behaviour of its own.
 */
#include "krn/interpreter/krn/layer_interpreter/multidir_broadcast_layer_interpreter.h"

namespace krni {

class AddLayerInterpreter : public MultidirBroadcastLayerInterpreter {};

REGISTER_LAYER_INTERPRETER(AddLayerInterpreter, LAYER_ADD);

}  // namespace krni
