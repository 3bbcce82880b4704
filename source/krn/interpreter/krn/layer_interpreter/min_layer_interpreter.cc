/*
 * Codes LAYER_MINIMUM layers wholly through the inherited broadcast coder, adding only the
 * registration.
 */
#include "krn/interpreter/krn/layer_interpreter/multidir_broadcast_layer_interpreter.h"

namespace krni {

class MinLayerInterpreter : public MultidirBroadcastLayerInterpreter {};

REGISTER_LAYER_INTERPRETER(MinLayerInterpreter, LAYER_MINIMUM);

}  // namespace krni
