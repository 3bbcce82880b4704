#ifndef KRN_INTERPRETER_ABSTRACT_MODEL_INTERPRETER_H_
#define KRN_INTERPRETER_ABSTRACT_MODEL_INTERPRETER_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/common.h"
#include "krn/core/status.h"
#include "krn/interpreter/net_resource.h"
#include "krn/interpreter/net_structure.h"

namespace krni {

// Reads one model format into a NetStructure and a NetResource.
class AbstractModelInterpreter {
public:
    virtual ~AbstractModelInterpreter();

    // Reads a model from the caller's strings (ModelConfig::params).
    virtual Status Interpret(std::vector<std::string>& params) = 0;

    // Per-layer options; does nothing unless a format supports them.
    virtual Status InterpretConfig(std::map<std::string, std::string>& config);

    // An independent copy of the model; empty when the format cannot copy (the
    // caller then keeps using this interpreter).
    virtual std::shared_ptr<AbstractModelInterpreter> Copy();

    // Owned by the interpreter; valid while it lives.
    virtual NetStructure* GetNetStructure() = 0;
    virtual NetResource* GetNetResource()   = 0;
};

class ModelInterpreterCreator {
public:
    virtual ~ModelInterpreterCreator() = default;
    // A new interpreter that the caller owns.
    virtual AbstractModelInterpreter* CreateModelInterpreter() = 0;
};

template <typename T>
class TypeModelInterpreterCreator : public ModelInterpreterCreator {
public:
    AbstractModelInterpreter* CreateModelInterpreter() override { return new T(); }
};

// The model type -> reader factory registry, created on first use.
std::map<ModelType, std::shared_ptr<ModelInterpreterCreator>>& GetGlobalModelInterpreterCreatorMap();

// A new reader for the model type (owned by the caller), or null when no reader
// is registered for it.
AbstractModelInterpreter* CreateModelInterpreter(ModelType type);

// File-scope registrar of a reader class; a later registration for the same
// model type replaces the earlier one.
template <typename T>
class TypeModelInterpreterRegister {
public:
    explicit TypeModelInterpreterRegister(ModelType type) {
        GetGlobalModelInterpreterCreatorMap()[type] = std::make_shared<TypeModelInterpreterCreator<T>>();
    }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_ABSTRACT_MODEL_INTERPRETER_H_
