#include "krn/optimizer/net_optimizer_remove_layers.h"

#include <map>
#include <memory>
#include <vector>

#include "krn/optimizer/layer_edits.h"
#include "krn/optimizer/net_optimizer_manager.h"
#include "krn/optimizer/net_optimizer_names.h"
#include "krn/optimizer/net_optimizer_utils.h"

namespace krni {
namespace optimizer {

namespace {

// ncnn's Dropout has no name in the engine's type table.
constexpr LayerType kLayerDropout = static_cast<LayerType>(11);

// A Flatten may go only where its readers do not see the difference:
// InnerProducts flatten from dim 1 themselves. Anything else (Concat,
// Softmax, a network output) would read another shape.
bool FlattenOnlyFeedsInnerProducts(const NetStructure& structure, const std::vector<std::shared_ptr<LayerInfo>>& layers,
                                   int index) {
    const LayerInfo& flatten = *layers[index];
    bool has_reader = false;
    for (const std::string& output : flatten.outputs) {
        if (structure.outputs.count(output) > 0) {
            return false;
        }
        for (size_t j = index + 1; j < layers.size(); ++j) {
            if (LayerReadsBlob(*layers[j], output)) {
                if (layers[j]->type != LAYER_INNER_PRODUCT) {
                    return false;
                }
                has_reader = true;
            }
        }
    }
    return has_reader;
}

bool IsRemovable(const NetStructure& structure, const std::vector<std::shared_ptr<LayerInfo>>& layers, int index) {
    const LayerInfo& layer = *layers[index];
    if (layer.inputs.size() != 1) {
        return false;
    }
    switch (static_cast<int>(layer.type)) {
        case LAYER_SPLITING:
        case LAYER_CONCAT:
        case kLayerDropout:
            return true;
        case LAYER_FLATTEN:
            return FlattenOnlyFeedsInnerProducts(structure, layers, index);
        default:
            return false;
    }
}

// Follows the renames to the first producer's blob; a chain longer than the
// layer count can only be a circle.
Status Resolve(const std::map<std::string, std::string>& renames, size_t max_steps, std::string* name) {
    for (size_t step = 0; step <= max_steps; ++step) {
        auto it = renames.find(*name);
        if (it == renames.end()) {
            return Status();
        }
        *name = it->second;
    }
    return Status(KRNERR_INVALID_MODEL, "rename cycle in removed layers");
}

}  // namespace

std::string NetOptimizerRemoveLayers::Strategy() {
    return kNetOptimizerRemoveLayers;
}

bool NetOptimizerRemoveLayers::IsSupported(const NetworkConfig& config) {
    return true;
}

Status NetOptimizerRemoveLayers::Optimize(NetStructure* structure, NetResource* resource) {
    RETURN_ON_NULL_STRUCTURE(structure);
    const std::vector<std::shared_ptr<LayerInfo>> layers = structure->layers;
    const int count = static_cast<int>(layers.size());
    if (count < 2) {
        return Status();
    }

    LayerEdits edits;
    std::map<std::string, std::string> renames;
    std::vector<std::shared_ptr<LayerInfo>> kept_layers;
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<LayerInfo>& layer = layers[i];
        if (IsRemovable(*structure, layers, i)) {
            for (const std::string& output : layer->outputs) {
                if (renames.count(output) > 0) {
                    return Status(KRNERR_INVALID_MODEL, "duplicated output blobs");
                }
                renames[output] = layer->inputs[0];
            }
            continue;
        }
        std::vector<std::string> inputs = layer->inputs;
        for (std::string& input : inputs) {
            RETURN_ON_NEQ(Resolve(renames, layers.size(), &input), KRN_OK);
        }
        if (inputs != layer->inputs) {
            edits.Edit(layer).inputs = inputs;
        }
        kept_layers.push_back(layer);
    }
    // A dropped layer's network output would have no producer left.
    for (const std::string& output : structure->outputs) {
        std::string resolved = output;
        RETURN_ON_NEQ(Resolve(renames, layers.size(), &resolved), KRN_OK);
        if (resolved != output) {
            edits.RenameOutput(output, resolved);
        }
    }
    edits.Commit(structure, kept_layers);
    return Status();
}

static NetOptimizerRegister<NetOptimizerRemoveLayers> g_net_optimizer_remove_split(1);

}  // namespace optimizer
}  // namespace krni
