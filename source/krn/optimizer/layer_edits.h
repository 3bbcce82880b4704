#ifndef KRN_OPTIMIZER_LAYER_EDITS_H_
#define KRN_OPTIMIZER_LAYER_EDITS_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "krn/interpreter/net_structure.h"

namespace krni {
namespace optimizer {

// Changes a pass makes to layer records it shares with the model, held apart
// until the pass succeeds: a failing pass drops them and leaves the model as
// it was.
class LayerEdits {
public:
    // The record as edited so far (the shared one until the first Edit).
    const LayerInfo& View(const std::shared_ptr<LayerInfo>& layer) const;
    // A private copy of the record to change; later calls return the same copy.
    LayerInfo& Edit(const std::shared_ptr<LayerInfo>& layer);
    // A blob name the pass adds to the structure.
    void AddBlob(const std::string& name);
    // A blob name the pass takes out of the structure (no layer names it any more).
    void RemoveBlob(const std::string& name);

    // Replaces every input slot equal to `from` in the layers[begin, end) for
    // which `redirect` holds, reading the edited records.
    template <typename Predicate>
    void RedirectInputs(const std::vector<std::shared_ptr<LayerInfo>>& layers, int begin, int end,
                        const std::string& from, const std::string& to, Predicate redirect);

    // Writes the edits into the shared records and the structure, then
    // installs `layers` as the structure's layer list.
    void Commit(NetStructure* structure, std::vector<std::shared_ptr<LayerInfo>> layers);

private:
    std::map<const LayerInfo*, std::pair<std::shared_ptr<LayerInfo>, LayerInfo>> edited_;
    std::set<std::string> added_blobs_;
    std::set<std::string> removed_blobs_;
};

template <typename Predicate>
void LayerEdits::RedirectInputs(const std::vector<std::shared_ptr<LayerInfo>>& layers, int begin, int end,
                                const std::string& from, const std::string& to, Predicate redirect) {
    for (int j = begin < 0 ? 0 : begin; j < end && j < static_cast<int>(layers.size()); ++j) {
        const std::vector<std::string>& inputs = View(layers[j]).inputs;
        bool reads = false;
        for (const std::string& input : inputs) {
            reads = reads || input == from;
        }
        if (!reads || !redirect(layers[j])) {
            continue;
        }
        for (std::string& input : Edit(layers[j]).inputs) {
            if (input == from) {
                input = to;
            }
        }
    }
}

}  // namespace optimizer
}  // namespace krni

#endif  // KRN_OPTIMIZER_LAYER_EDITS_H_
