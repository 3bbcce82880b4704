#ifndef KRN_OPTIMIZER_NET_OPTIMIZER_MANAGER_H_
#define KRN_OPTIMIZER_NET_OPTIMIZER_MANAGER_H_

#include <memory>
#include <string>
#include <vector>

#include "krn/core/common.h"
#include "krn/core/status.h"
#include "krn/optimizer/net_optimizer.h"

namespace krni {

struct NetResource;
struct NetStructure;

namespace optimizer {

// The process-wide registry of graph passes; it owns the passes.
class NetOptimizerManager {
public:
    // Takes over the pass under its Strategy() name (an earlier pass of that
    // name is released) and adds (priority, name) to the run sequence. A null
    // pass, or one with an empty name, is ignored and stays the caller's.
    static void RegisterNetOptimizer(NetOptimizer* optimizer, OptPriority priority);
    // The pass registered under the name, or empty.
    static std::shared_ptr<NetOptimizer> GetNetOptimizerByName(const std::string& name);
    // Runs every supported pass by (priority, name); the first failing status
    // is returned and no later pass runs. Callers must not overlap.
    static Status Optimize(NetStructure* structure, NetResource* resource, NetworkConfig& config);
    // The same for the folding run: only the passes it needs
    // (FoldingRunNeedsIt), so that it builds the graph the network runs
    // where no device could run the model's own.
    static Status OptimizeForFolding(NetStructure* structure, NetResource* resource, NetworkConfig& config);
    // The run sequence's names in run order (a name registered twice appears twice).
    static std::vector<std::string> GetRunOrder();
};

// One file-scope object per pass file:
//     static NetOptimizerRegister<NetOptimizerFuseConvAdd> g_net_optimizer_fuse_conv_add(1);
template <typename T>
class NetOptimizerRegister {
public:
    explicit NetOptimizerRegister(OptPriority priority) {
        NetOptimizerManager::RegisterNetOptimizer(new T(), priority);
    }
};

}  // namespace optimizer

}  // namespace krni

#endif  // KRN_OPTIMIZER_NET_OPTIMIZER_MANAGER_H_
