/*
 * Keeps the registered optimisation passes and runs them over a network in a fixed order. One
 * table maps a name to its pass, the other lists priorities with names; RunPasses sorts the list,
 * looks up each name and runs the passes that both the caller's choice and their own IsSupported
 * accept.
 */
#include "krn/optimizer/net_optimizer_manager.h"

#include <algorithm>
#include <map>
#include <utility>

namespace krni {
namespace optimizer {

namespace {

typedef std::vector<std::pair<OptPriority, std::string>> OptimizerSequence;

std::map<std::string, std::shared_ptr<NetOptimizer>>& GetOptimizerMap() {
    // Built on the first call, so a registration made while static objects are still being
    // initialised finds the table ready.
    static std::map<std::string, std::shared_ptr<NetOptimizer>> optimizer_map;
    return optimizer_map;
}

OptimizerSequence& GetOptimizerSequence() {
    static OptimizerSequence sequence;
    return sequence;
}

// Priority first, then the name in byte order.
void SortSequence(OptimizerSequence& sequence) {
    // Pairs compare by their first member, so {2, "b"} comes before {1000, "a"}.
    std::sort(sequence.begin(), sequence.end());
}

}  // namespace

void NetOptimizerManager::RegisterNetOptimizer(NetOptimizer* optimizer, OptPriority priority) {
    if (!optimizer) {
        return;
    }
    const std::string name = optimizer->Strategy();
    if (name.empty()) {
        return;
    }
    // The map takes ownership of the pointer, so the caller must not delete it.
    GetOptimizerMap()[name] = std::shared_ptr<NetOptimizer>(optimizer);
    GetOptimizerSequence().push_back({priority, name});
}

std::shared_ptr<NetOptimizer> NetOptimizerManager::GetNetOptimizerByName(const std::string& name) {
    auto& map = GetOptimizerMap();
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

namespace {

// Runs the supported passes `chosen` takes, in sequence order.
template <typename Choice>
Status RunPasses(NetStructure* structure, NetResource* resource, NetworkConfig& config, Choice chosen) {
    OptimizerSequence& sequence = GetOptimizerSequence();
    SortSequence(sequence);
    for (const auto& entry : sequence) {
        std::shared_ptr<NetOptimizer> pass = NetOptimizerManager::GetNetOptimizerByName(entry.second);
        // IsSupported may record the configuration in the pass, so it must precede Optimize on the
        // same object.
        if (!pass || !chosen(*pass) || !pass->IsSupported(config)) {
            continue;
        }
        Status status = pass->Optimize(structure, resource);
        if (status != KRN_OK) {
            // The first failure ends the run; changes made by earlier passes stay.
            return status;
        }
    }
    return Status();
}

}  // namespace

Status NetOptimizerManager::Optimize(NetStructure* structure, NetResource* resource, NetworkConfig& config) {
    return RunPasses(structure, resource, config, [](const NetOptimizer&) { return true; });
}

Status NetOptimizerManager::OptimizeForFolding(NetStructure* structure, NetResource* resource, NetworkConfig& config) {
    return RunPasses(structure, resource, config, [](const NetOptimizer& pass) { return pass.FoldingRunNeedsIt(); });
}

std::vector<std::string> NetOptimizerManager::GetRunOrder() {
    // Sorting a copy leaves the shared list untouched. The result names passes whether or not a
    // configuration supports them.
    OptimizerSequence sequence = GetOptimizerSequence();
    SortSequence(sequence);
    std::vector<std::string> names;
    for (const auto& entry : sequence) {
        names.push_back(entry.second);
    }
    return names;
}

}  // namespace optimizer
}  // namespace krni
