#include "krn/interpreter/krn/model_interpreter.h"

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"

namespace krni {

std::map<LayerType, std::shared_ptr<AbstractLayerInterpreter>>& ModelInterpreter::GetLayerInterpreterMap() {
    // Never destroyed, like the other registries: static initialisers of other
    // files fill it and nothing may see it gone at exit.
    static auto* interpreters = new std::map<LayerType, std::shared_ptr<AbstractLayerInterpreter>>();
    return *interpreters;
}

Status ModelInterpreter::RegisterLayerInterpreter(LayerType type, AbstractLayerInterpreter* interpreter) {
    if (!interpreter) {
        return Status(KRNERR_NULL_PARAM, "layer interpreter is nil");
    }
    GetLayerInterpreterMap()[type] = std::shared_ptr<AbstractLayerInterpreter>(interpreter);
    return Status();
}

}  // namespace krni
