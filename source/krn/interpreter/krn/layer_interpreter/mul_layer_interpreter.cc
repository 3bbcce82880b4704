/*
 * Codes LAYER_MUL layers wholly through the inherited broadcast coder, adding only the
 * registration.
 */
#include "krn/interpreter/krn/layer_interpreter/multidir_broadcast_layer_interpreter.h"

namespace krni {

class MulLayerInterpreter : public MultidirBroadcastLayerInterpreter {};

REGISTER_LAYER_INTERPRETER(MulLayerInterpreter, LAYER_MUL);

}  // namespace krni
