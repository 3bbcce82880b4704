/*
 * Runs the models that an interpreter can read: the config's model type selects a reader, the
 * reader parses the params, and instances are built on the reader kept from Init. A second reader,
 * filled by HyperInit, takes precedence only when the net structure or resource is asked for;
 * outputs, input shapes and instances stay with the first. Init therefore has to come before
 * AddOutput, GetModelInputShapesMap and CreateInst, which otherwise report an error.
 */
#include "krn/core/krn_impl_default.h"

#include <vector>

#include "krn/core/instance.h"
#include "krn/core/macro.h"
#include "krn/interpreter/abstract_model_interpreter.h"
#include "krn/interpreter/default_model_interpreter.h"

namespace krni {

namespace {

Status InterpreterIsNil() {
    return Status(KRNERR_INVALID_MODEL, "interpreter is nil");
}

Status ParamIsNil() {
    return Status(KRNERR_PARAM_ERR, "Error: param is nil");
}

// A new reader of the model type that has read a copy of the config's params.
Status ReadModel(ModelConfig& config, std::shared_ptr<AbstractModelInterpreter>* reader) {
    std::shared_ptr<AbstractModelInterpreter> interpreter(CreateModelInterpreter(config.model_type));
    if (!interpreter) {
        return InterpreterIsNil();
    }
    *reader = interpreter;
    std::vector<std::string> params = config.params;
    return interpreter->Interpret(params);
}

}  // namespace

Status KRNImplDefault::Init(ModelConfig& config) {
    // The base class stores the model type in model_config_, which CreateInst later hands to each
    // instance.
    RETURN_ON_NEQ(KRNImpl::Init(config), KRN_OK);
    return ReadModel(config, &interpreter_);
}

Status KRNImplDefault::DeInit() {
    interpreter_.reset();
    hyper_interpreter_.reset();
    return Status();
}

Status KRNImplDefault::HyperInit(ModelConfig& config) {
    return ReadModel(config, &hyper_interpreter_);
}

Status KRNImplDefault::AddOutput(const std::string& name, int index) {
    if (!interpreter_) {
        return InterpreterIsNil();
    }
    // The net structure is reached through DefaultModelInterpreter, so a reader of another kind
    // ends in the param error.
    auto* reader = dynamic_cast<DefaultModelInterpreter*>(interpreter_.get());
    if (!reader) {
        return ParamIsNil();
    }
    // The name is taken as given: nothing here tests that a layer writes it.
    reader->GetNetStructure()->outputs.insert(name);
    return Status();
}

Status KRNImplDefault::GetModelInputShapesMap(InputShapesMap& shapes) {
    if (!interpreter_) {
        return InterpreterIsNil();
    }
    auto* reader = dynamic_cast<DefaultModelInterpreter*>(interpreter_.get());
    if (!reader) {
        return ParamIsNil();
    }
    shapes = reader->GetNetStructure()->input_shapes;
    return Status();
}

std::shared_ptr<Instance> KRNImplDefault::CreateInst(NetworkConfig& config, Status& status,
                                                     InputShapesMap inputs_shape) {
    // The given shapes serve as both the minimum and the maximum.
    return CreateInst(config, status, inputs_shape, inputs_shape);
}

std::shared_ptr<Instance> KRNImplDefault::CreateInst(NetworkConfig& config, Status& status,
                                                     InputShapesMap min_inputs_shape, InputShapesMap max_inputs_shape) {
    if (!interpreter_) {
        status = InterpreterIsNil();
        return nullptr;
    }
    auto instance = std::make_shared<Instance>(config, model_config_);
    status = instance->Init(interpreter_, min_inputs_shape, max_inputs_shape);
    // The reason stays in `status`; the instance that failed to initialise is dropped, so a caller
    // gets either a ready instance or null.
    if (status != KRN_OK) {
        return nullptr;
    }
    return instance;
}

NetStructure* KRNImplDefault::GetNetStructure() const {
    auto* reader =
        dynamic_cast<DefaultModelInterpreter*>((hyper_interpreter_ ? hyper_interpreter_ : interpreter_).get());
    return reader ? reader->GetNetStructure() : nullptr;
}

NetResource* KRNImplDefault::GetNetResource() const {
    auto* reader =
        dynamic_cast<DefaultModelInterpreter*>((hyper_interpreter_ ? hyper_interpreter_ : interpreter_).get());
    return reader ? reader->GetNetResource() : nullptr;
}

Status KRNImplDefault::AddAllLayersOutput() {
    // Before Init the cast of a null pointer gives null, so this reports the param error where
    // AddOutput would report a nil interpreter.
    auto* reader = dynamic_cast<DefaultModelInterpreter*>(interpreter_.get());
    if (!reader) {
        return ParamIsNil();
    }
    for (const auto& layer : reader->GetNetStructure()->layers) {
        if (!layer) {
            continue;
        }
        for (const auto& output : layer->outputs) {
            // The result can be dropped: AddOutput fails only for a missing reader or one of
            // another kind, and both were ruled out above.
            AddOutput(output, 0);
        }
    }
    return Status();
}

// Both model types share this class; what differs is the type passed to CreateModelInterpreter.
KRNImplRegister<KRNImplDefault> g_krn_impl_default_register(MODEL_TYPE_KRN);
KRNImplRegister<KRNImplDefault> g_ncnn_impl_default_register(MODEL_TYPE_NCNN);

}  // namespace krni
