/*
 * Creates instances for CoreML models without reading the model. Init keeps the model config, and
 * both CreateInst overloads build an Instance from that kept config and the caller's network
 * config, so Init has to come first. Adding outputs and asking for input shapes are answered with
 * an error status.
 */
#include "krn/device/metal/krn_impl_coreml.h"

#include "krn/core/instance.h"
#include "krn/interpreter/abstract_model_interpreter.h"

namespace krni {

Status KRNImplCoreML::Init(ModelConfig& config) {
    model_config_ = config;
    return Status();
}

Status KRNImplCoreML::DeInit() {
    return Status();
}

Status KRNImplCoreML::AddOutput(const std::string& name, int index) {
    return Status(KRNERR_MODEL_ERR, "Error: CoreML do not support adding output");
}

Status KRNImplCoreML::GetModelInputShapesMap(InputShapesMap& shapes) {
    return Status(KRNERR_INVALID_MODEL, "Error: CoreML do not supprt get model input shapes");
}

std::shared_ptr<Instance> KRNImplCoreML::CreateInst(NetworkConfig& config, Status& status,
                                                    InputShapesMap inputs_shape) {
    auto instance = std::make_shared<Instance>(config, model_config_);
    status = instance->Init(std::shared_ptr<AbstractModelInterpreter>(), inputs_shape);
    // The caller gets either an initialised instance or null. A failed one is released here, and
    // `status` carries the reason.
    return status == KRN_OK ? instance : nullptr;
}

std::shared_ptr<Instance> KRNImplCoreML::CreateInst(NetworkConfig& config, Status& status,
                                                    InputShapesMap min_inputs_shape, InputShapesMap max_inputs_shape) {
    auto instance = std::make_shared<Instance>(config, model_config_);
    status = instance->Init(std::shared_ptr<AbstractModelInterpreter>(), min_inputs_shape, max_inputs_shape);
    return status == KRN_OK ? instance : nullptr;
}

// A global object, so the registration happens during static initialisation, with no explicit
// call.
KRNImplRegister<KRNImplCoreML> g_krn_impl_coreml_register(MODEL_TYPE_COREML);

}  // namespace krni
