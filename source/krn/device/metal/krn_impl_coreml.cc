#include "krn/device/metal/krn_impl_coreml.h"

namespace krni {

namespace {

Status ImplCoreMLUnavailable() {
    return Status(KRNERR_COMMAND_QUEUE, "CoreML is not available");
}

}  // namespace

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
    status = ImplCoreMLUnavailable();
    return nullptr;
}

std::shared_ptr<Instance> KRNImplCoreML::CreateInst(NetworkConfig& config, Status& status,
                                                    InputShapesMap min_inputs_shape, InputShapesMap max_inputs_shape) {
    status = ImplCoreMLUnavailable();
    return nullptr;
}

KRNImplRegister<KRNImplCoreML> g_krn_impl_coreml_register(MODEL_TYPE_COREML);

}  // namespace krni
