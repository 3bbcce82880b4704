#ifndef KRN_INTERPRETER_NCNN_OPTIMIZER_NCNN_OPTIMIZER_MANAGER_H_
#define KRN_INTERPRETER_NCNN_OPTIMIZER_NCNN_OPTIMIZER_MANAGER_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/status.h"
#include "krn/interpreter/ncnn/optimizer/ncnn_optimizer.h"
#include "krn/interpreter/net_resource.h"
#include "krn/interpreter/net_structure.h"

namespace krni {
namespace ncnn {

// The ncnn rewrites, run by the ncnn reader right after reading, in the order
// their registrars ran. Filled by static initialisers only.
class NCNNOptimizerManager {
public:
    // Pass name to pass; created on first use.
    static std::map<std::string, std::shared_ptr<NCNNOptimizer>>& GetNetOptimizerMap();
    // Pass names in run order; created on first use.
    static std::vector<std::string>& GetNetOptimizerSeq();

    // Takes ownership of `pass` and files it under its Strategy(). A new name
    // runs after every pass of a lower or equal `rank`; a taken one is
    // replaced in its place.
    static void RegisterNetOptimizer(NCNNOptimizer* pass, int rank = 0);

    // Runs every pass in order; the first failing status ends the run.
    static Status Optimize(NetStructure* structure, NetResource* resource);
};

// File-scope registrar of one rewrite pass at its place in the run order.
template <typename T>
class NCNNOptimizerRegister {
public:
    explicit NCNNOptimizerRegister(int rank) { NCNNOptimizerManager::RegisterNetOptimizer(new T(), rank); }
};

}  // namespace ncnn
}  // namespace krni

#endif  // KRN_INTERPRETER_NCNN_OPTIMIZER_NCNN_OPTIMIZER_MANAGER_H_
