#include "krn/interpreter/abstract_model_interpreter.h"

namespace krni {

AbstractModelInterpreter::~AbstractModelInterpreter() = default;

Status AbstractModelInterpreter::InterpretConfig(std::map<std::string, std::string>& config) { return Status(); }

std::shared_ptr<AbstractModelInterpreter> AbstractModelInterpreter::Copy() { return nullptr; }

std::map<ModelType, std::shared_ptr<ModelInterpreterCreator>>& GetGlobalModelInterpreterCreatorMap() {
    // Never destroyed: registrars and late lookups may run during static
    // initialisation and tear-down of other translation units.
    static auto* creators = new std::map<ModelType, std::shared_ptr<ModelInterpreterCreator>>();
    return *creators;
}

AbstractModelInterpreter* CreateModelInterpreter(ModelType type) {
    auto& creators = GetGlobalModelInterpreterCreatorMap();
    auto found     = creators.find(type);
    if (found == creators.end() || !found->second) {
        return nullptr;
    }
    return found->second->CreateModelInterpreter();
}

}  // namespace krni
