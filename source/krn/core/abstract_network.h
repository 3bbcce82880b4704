#ifndef KRN_CORE_ABSTRACT_NETWORK_H_
#define KRN_CORE_ABSTRACT_NETWORK_H_

#include <functional>
#include <map>
#include <memory>

#include "krn/core/common.h"
#include "krn/core/status.h"

namespace krni {

class AbstractModelInterpreter;

// Runs one model for one instance: owns the context and the blobs.
class AbstractNetwork {
public:
    virtual ~AbstractNetwork() = default;

    // `interpreter` is borrowed; `enable_const_folder` is false only for the
    // first attempt on devices that may run without folding.
    virtual Status Init(NetworkConfig& net_config, ModelConfig& model_config, AbstractModelInterpreter* interpreter,
                        InputShapesMap min_inputs_shape, InputShapesMap max_inputs_shape,
                        bool enable_const_folder) = 0;
    virtual Status DeInit() = 0;
    virtual Status GetForwardMemorySize(int& memory_size) = 0;
    virtual Status SetForwardMemory(void* memory) = 0;
    virtual Status Reshape(const InputShapesMap& inputs) = 0;
    virtual Status GetCommandQueue(void** command_queue) = 0;
    virtual Status ShareCommandQueue(AbstractNetwork* network);
    virtual Status Forward() = 0;
    virtual Status ForwardAsync(std::function<void()> call_back) = 0;
    virtual Status GetAllInputBlobs(BlobMap& blobs) = 0;
    virtual Status GetAllOutputBlobs(BlobMap& blobs) = 0;
    virtual Status SetCommandBufferCommitDepth(int depth);
    virtual Status GetCommandBufferCommitDepth(int* depth);
    virtual Status SetCpuNumThreads(int num_threads);
};

class AbstractNetworkImplFactory {
public:
    virtual ~AbstractNetworkImplFactory() = default;
    virtual std::shared_ptr<AbstractNetwork> CreateNetworkImpl() = 0;
};

// Every call makes a new network.
template <typename T>
class NetworkImplFactory : public AbstractNetworkImplFactory {
public:
    std::shared_ptr<AbstractNetwork> CreateNetworkImpl() override { return std::make_shared<T>(); }
};

// Network type -> factory, filled by static registrars.
class NetworkImplManager {
public:
    static std::map<NetworkType, std::shared_ptr<AbstractNetworkImplFactory>>& GetNetworkImplFactoryMap();
    // Takes ownership; ignores null; a later factory for a type replaces the earlier one.
    static void RegisterNetworkImplFactory(NetworkType type, AbstractNetworkImplFactory* factory);
    // A new network, or empty for an unregistered type.
    static std::shared_ptr<AbstractNetwork> GetNetworkImpl(NetworkType type);
};

// Registers NetworkImplFactory<T> for the type at load time; one line at the
// foot of each network file.
template <typename T>
class NetworkImplFactoryRegister {
public:
    explicit NetworkImplFactoryRegister(NetworkType type) {
        NetworkImplManager::RegisterNetworkImplFactory(type, new NetworkImplFactory<T>());
    }
};

}  // namespace krni

#endif  // KRN_CORE_ABSTRACT_NETWORK_H_
