/*
 * Registers the shared broadcast coder for LAYER_AND, with nothing overridden here.
 */
#include "krn/interpreter/krn/layer_interpreter/multidir_broadcast_layer_interpreter.h"

namespace krni {

class AndLayerInterpreter : public MultidirBroadcastLayerInterpreter {};

REGISTER_LAYER_INTERPRETER(AndLayerInterpreter, LAYER_AND);

}  // namespace krni
