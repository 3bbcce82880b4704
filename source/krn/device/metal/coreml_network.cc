#include "krn/device/metal/coreml_network.h"

namespace krni {

namespace {

Status CoreMLUnavailable() {
    return Status(KRNERR_COMMAND_QUEUE, "CoreML is not available");
}

}  // namespace

Status CoreMLNetwork::Init(NetworkConfig& net_config, ModelConfig& model_config, AbstractModelInterpreter* interpreter,
                           InputShapesMap min_inputs_shape, InputShapesMap max_inputs_shape,
                           bool enable_const_folder) {
    return CoreMLUnavailable();
}

Status CoreMLNetwork::DeInit() {
    return Status();
}

Status CoreMLNetwork::GetForwardMemorySize(int& memory_size) {
    memory_size = 0;
    return Status();
}

Status CoreMLNetwork::SetForwardMemory(void* memory) {
    return Status(KRNERR_SHARE_MEMORY_MODE_NOT_SUPPORT, "set memory from external is unsupported");
}

Status CoreMLNetwork::Reshape(const InputShapesMap& inputs) {
    return CoreMLUnavailable();
}

Status CoreMLNetwork::GetCommandQueue(void** command_queue) {
    return CoreMLUnavailable();
}

Status CoreMLNetwork::Forward() {
    return CoreMLUnavailable();
}

Status CoreMLNetwork::ForwardAsync(std::function<void()> call_back) {
    return CoreMLUnavailable();
}

Status CoreMLNetwork::GetAllInputBlobs(BlobMap& blobs) {
    blobs.clear();
    return Status();
}

Status CoreMLNetwork::GetAllOutputBlobs(BlobMap& blobs) {
    blobs.clear();
    return Status();
}

NetworkImplFactoryRegister<CoreMLNetwork> g_network_impl_coreml_factory_register(NETWORK_TYPE_COREML);

}  // namespace krni
