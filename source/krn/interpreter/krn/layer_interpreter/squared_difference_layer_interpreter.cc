/*
 * Codes squared-difference layers entirely through the inherited broadcast coder, adding nothing
 * of its own.
 */
#include "krn/interpreter/krn/layer_interpreter/multidir_broadcast_layer_interpreter.h"

namespace krni {

class SquaredDifferenceLayerInterpreter : public MultidirBroadcastLayerInterpreter {};

REGISTER_LAYER_INTERPRETER(SquaredDifferenceLayerInterpreter, LAYER_SQUARED_DIFFERENCE);

}  // namespace krni
