/*
 * Gives the optional parts of the network interface their fallback answers and keeps the
 * process-wide table from network type to factory. Registrars fill the table through
 * RegisterNetworkImplFactory, and GetNetworkImpl looks a type up there and has its factory build
 * the network. The table is created on first use, so static registrars in other files may run in
 * any order.
 */
#include "krn/core/abstract_network.h"

#include <mutex>

#include "krn/core/macro.h"

namespace krni {

Status AbstractNetwork::ShareCommandQueue(AbstractNetwork* network) {
    LOGE("Subclass of AbstractNetwork must implement this func ShareCommandQueue\n");
    return Status(KRNERR_INST_ERR, "Subclass of AbstractNetwork must implement this func ShareCommandQueue");
}

Status AbstractNetwork::SetCommandBufferCommitDepth(int depth) {
    LOGE("Subclass of AbstractNetwork must implement this func SetCommandBufferCommitDepth\n");
    return Status(KRNERR_INST_ERR, "Subclass of AbstractNetwork must implement this func SetCommandBufferCommitDepth");
}

Status AbstractNetwork::GetCommandBufferCommitDepth(int* depth) {
    LOGE("Subclass of AbstractNetwork must implement this func GetCommandBufferCommitDepth\n");
    return Status(KRNERR_INST_ERR, "Subclass of AbstractNetwork must implement this func GetCommandBufferCommitDepth");
}

// Succeeds without using the count, so a caller may set threads on a network that does not
// override this.
Status AbstractNetwork::SetCpuNumThreads(int num_threads) {
    return Status();
}

std::map<NetworkType, std::shared_ptr<AbstractNetworkImplFactory>>& NetworkImplManager::GetNetworkImplFactoryMap() {
    static std::once_flag once;
    static std::shared_ptr<std::map<NetworkType, std::shared_ptr<AbstractNetworkImplFactory>>> factory_map;
    std::call_once(once, [] {
        factory_map = std::make_shared<std::map<NetworkType, std::shared_ptr<AbstractNetworkImplFactory>>>();
    });
    return *factory_map;
}

void NetworkImplManager::RegisterNetworkImplFactory(NetworkType type, AbstractNetworkImplFactory* factory) {
    if (factory) {
        GetNetworkImplFactoryMap()[type] = std::shared_ptr<AbstractNetworkImplFactory>(factory);
    }
}

std::shared_ptr<AbstractNetwork> NetworkImplManager::GetNetworkImpl(NetworkType type) {
    auto& factory_map = GetNetworkImplFactoryMap();
    // A lookup with find, not operator[], so that asking for an unregistered type adds no empty
    // entry.
    auto it = factory_map.find(type);
    if (it == factory_map.end() || !it->second) {
        return nullptr;
    }
    return it->second->CreateNetworkImpl();
}

}  // namespace krni
