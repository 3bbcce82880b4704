/*
 * Codes subtraction layers entirely through the inherited broadcast coder.
 */
#include "krn/interpreter/krn/layer_interpreter/multidir_broadcast_layer_interpreter.h"

namespace krni {

class SubLayerInterpreter : public MultidirBroadcastLayerInterpreter {};

REGISTER_LAYER_INTERPRETER(SubLayerInterpreter, LAYER_SUB);

}  // namespace krni
