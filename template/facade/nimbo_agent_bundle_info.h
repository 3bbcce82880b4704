#ifndef TEMPLATE_FACADE_NIMBO_AGENT_BUNDLE_INFO_H_
#define TEMPLATE_FACADE_NIMBO_AGENT_BUNDLE_INFO_H_

// Description of an AI agent bundle: its agent type, level and the
// folders and levels of its sub-agents.

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/foundation/ns_object.h"

class NimboAgentBundleInfo : public NSObject {
public:
    const std::string& agentType() const { return agentType_; }
    void setAgentType(std::string agentType) { agentType_ = std::move(agentType); }
    const std::string& level() const { return level_; }
    void setLevel(std::string level) { level_ = std::move(level); }
    // Null (nil) until set.
    const nlohmann::json& subAgentFolderConfigs() const { return subAgentFolderConfigs_; }
    void setSubAgentFolderConfigs(nlohmann::json subAgentFolderConfigs) {
        subAgentFolderConfigs_ = std::move(subAgentFolderConfigs);
    }
    // Null (nil) until set.
    const nlohmann::json& subAgentLevels() const { return subAgentLevels_; }
    void setSubAgentLevels(nlohmann::json subAgentLevels) { subAgentLevels_ = std::move(subAgentLevels); }

private:
    std::string agentType_;
    std::string level_;
    nlohmann::json subAgentFolderConfigs_;
    nlohmann::json subAgentLevels_;
};

#endif  // TEMPLATE_FACADE_NIMBO_AGENT_BUNDLE_INFO_H_
