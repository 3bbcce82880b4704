/*
 * Keeps the ncnn rewrite passes in a map by name, beside a list of names in run order, and runs
 * them over a model. Registration fills both; a run walks the list and looks each name up in the
 * map. Both are function-local statics, so a registrar in another file finds them built however
 * early it runs.
 */
#include "krn/interpreter/ncnn/optimizer/ncnn_optimizer_manager.h"

#include "krn/core/macro.h"

namespace krni {
namespace ncnn {

Status NCNNOptimizer::CheckNetStructure(const NetStructure* structure) {
    if (!structure) {
        LOGE("Error: empty NetStructure\n");
        return Status(KRNERR_INVALID_MODEL, "Error: empty NetStructure");
    }
    return Status();
}

std::map<std::string, std::shared_ptr<NCNNOptimizer>>& NCNNOptimizerManager::GetNetOptimizerMap() {
    static std::map<std::string, std::shared_ptr<NCNNOptimizer>> passes;
    return passes;
}

std::vector<std::string>& NCNNOptimizerManager::GetNetOptimizerSeq() {
    static std::vector<std::string> order;
    return order;
}

void NCNNOptimizerManager::RegisterNetOptimizer(NCNNOptimizer* pass, int rank) {
    if (!pass) {
        return;
    }
    std::shared_ptr<NCNNOptimizer> owned(pass);
    const std::string name = owned->Strategy();
    auto& passes = GetNetOptimizerMap();
    passes[name] = owned;
    // Static initialisers of different files run in no fixed order, so the
    // run order comes from the ranks; a replaced pass keeps its place.
    static std::map<std::string, int> ranks;
    // For a name already known, the new rank is ignored and the first one stands.
    if (!ranks.emplace(name, rank).second) {
        return;
    }
    auto& order = GetNetOptimizerSeq();
    auto position = order.begin();
    // With ranks 0 and 2 listed, a pass of rank 1 stops at the 2 and goes between them; equal
    // ranks keep their registration order.
    while (position != order.end() && ranks[*position] <= rank) {
        ++position;
    }
    order.insert(position, name);
}

Status NCNNOptimizerManager::Optimize(NetStructure* structure, NetResource* resource) {
    auto& passes = GetNetOptimizerMap();
    for (const auto& name : GetNetOptimizerSeq()) {
        auto found = passes.find(name);
        if (found == passes.end()) {
            continue;
        }
        // Changes made by passes that ran before a failing one stay in the structure.
        RETURN_ON_NEQ(found->second->Optimize(structure, resource), KRN_OK);
    }
    return Status();
}

}  // namespace ncnn
}  // namespace krni
