#ifndef KRN_DEVICE_METAL_COREML_NETWORK_H_
#define KRN_DEVICE_METAL_COREML_NETWORK_H_

#include "krn/core/abstract_network.h"

namespace krni {

// The network of CoreML packages (network type 0x2000). There is no CoreML
// back end in this build: Init fails, and so does everything that needs a
// model. Command-queue sharing, commit depths and thread counts keep the
// base behaviour.
class CoreMLNetwork : public AbstractNetwork {
public:
    Status Init(NetworkConfig& net_config, ModelConfig& model_config, AbstractModelInterpreter* interpreter,
                InputShapesMap min_inputs_shape, InputShapesMap max_inputs_shape, bool enable_const_folder) override;
    Status DeInit() override;
    Status GetForwardMemorySize(int& memory_size) override;
    Status SetForwardMemory(void* memory) override;
    Status Reshape(const InputShapesMap& inputs) override;
    Status GetCommandQueue(void** command_queue) override;
    Status Forward() override;
    Status ForwardAsync(std::function<void()> call_back) override;
    Status GetAllInputBlobs(BlobMap& blobs) override;
    Status GetAllOutputBlobs(BlobMap& blobs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_COREML_NETWORK_H_
