/*
 * Keeps a pass's changes as private copies of layer records, keyed by the shared record's address,
 * plus two sets of blob names; View prefers the copy, and Commit writes it all into the model,
 * then empties the object for reuse.
 */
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

void LayerEdits::RemoveBlob(const std::string& name) {
    removed_blobs_.insert(name);
}

void LayerEdits::Commit(NetStructure* structure, std::vector<std::shared_ptr<LayerInfo>> layers) {
    for (auto& entry : edited_) {
        *entry.second.first = entry.second.second;
    }
    structure->blobs.insert(added_blobs_.begin(), added_blobs_.end());
    // Erased after the insert above, so a name both added and removed ends up absent.
    for (const std::string& name : removed_blobs_) {
        structure->blobs.erase(name);
    }
    structure->layers = std::move(layers);
    edited_.clear();
    added_blobs_.clear();
    removed_blobs_.clear();
}

}  // namespace optimizer
}  // namespace krni
