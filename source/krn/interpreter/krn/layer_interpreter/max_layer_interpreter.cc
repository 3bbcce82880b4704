/*
 * Codes LAYER_MAXIMUM layers wholly through the inherited broadcast coder, adding only the
 * registration.
 */
#include "krn/interpreter/krn/layer_interpreter/multidir_broadcast_layer_interpreter.h"

namespace krni {

class MaxLayerInterpreter : public MultidirBroadcastLayerInterpreter {};

REGISTER_LAYER_INTERPRETER(MaxLayerInterpreter, LAYER_MAXIMUM);

}  // namespace krni
