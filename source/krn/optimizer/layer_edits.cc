#include "krn/optimizer/layer_edits.h"

namespace krni {
namespace optimizer {

const LayerInfo& LayerEdits::View(const std::shared_ptr<LayerInfo>& layer) const {
    auto it = edited_.find(layer.get());
    return it == edited_.end() ? *layer : it->second.second;
}

LayerInfo& LayerEdits::Edit(const std::shared_ptr<LayerInfo>& layer) {
    auto it = edited_.find(layer.get());
    if (it == edited_.end()) {
        it = edited_.emplace(layer.get(), std::make_pair(layer, *layer)).first;
    }
    return it->second.second;
}

void LayerEdits::AddBlob(const std::string& name) {
    added_blobs_.insert(name);
}

void LayerEdits::RenameOutput(const std::string& from, const std::string& to) {
    renamed_outputs_.push_back({from, to});
}

void LayerEdits::Commit(NetStructure* structure, std::vector<std::shared_ptr<LayerInfo>> layers) {
    for (auto& entry : edited_) {
        *entry.second.first = entry.second.second;
    }
    structure->blobs.insert(added_blobs_.begin(), added_blobs_.end());
    for (const auto& rename : renamed_outputs_) {
        if (structure->outputs.erase(rename.first) > 0) {
            structure->outputs.insert(rename.second);
        }
    }
    structure->layers = std::move(layers);
    edited_.clear();
    added_blobs_.clear();
    renamed_outputs_.clear();
}

}  // namespace optimizer
}  // namespace krni
