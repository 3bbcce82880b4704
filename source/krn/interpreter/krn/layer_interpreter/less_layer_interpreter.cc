/*
 * Codes LAYER_LESS layers wholly through the inherited broadcast coder, adding only the
 * registration.
 */
#include "krn/interpreter/krn/layer_interpreter/multidir_broadcast_layer_interpreter.h"

namespace krni {

class LessLayerInterpreter : public MultidirBroadcastLayerInterpreter {};

REGISTER_LAYER_INTERPRETER(LessLayerInterpreter, LAYER_LESS);

}  // namespace krni
