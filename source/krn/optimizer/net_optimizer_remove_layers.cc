#include "krn/optimizer/net_optimizer_remove_layers.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "krn/core/net_structure_queries.h"
#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/interpreter/layer_param/flatten_layer_param.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/optimizer/layer_edits.h"
#include "krn/optimizer/net_optimizer_manager.h"
#include "krn/optimizer/net_optimizer_names.h"
#include "krn/optimizer/net_optimizer_utils.h"

namespace krni {
namespace optimizer {

namespace {

// ncnn's Dropout has no name in the engine's type table.
constexpr LayerType kLayerDropout = static_cast<LayerType>(11);

// Where the quantisation of an int8 blob is filed.
constexpr char kBlobScaleSuffix[] = "_scale_data_";

bool FlattensFromAxis1(const LayerInfo& layer) {
    const auto* param = dynamic_cast<const FlattenLayerParam*>(layer.param.get());
    return param && param->axis == 1;
}

bool InnerProductFromAxis1(const LayerInfo& layer) {
    const auto* param = dynamic_cast<const InnerProductLayerParam*>(layer.param.get());
    return layer.type == LAYER_INNER_PRODUCT && param && param->axis == 1;
}

// A Flatten may go only where its readers do not see the difference: a
// Flatten from axis 1 gives [d0, d1 x d2 x ...] in the same order, and an
// InnerProduct of axis 1 keeps d0 and reads all the rest as one row either
// way (same dims, same values). Any other axis changes the rows the
// InnerProduct sees; any other reader (Concat, Softmax, a network output)
// would read another shape.
bool FlattenOnlyFeedsInnerProducts(const NetStructure& structure, const std::vector<std::shared_ptr<LayerInfo>>& layers,
                                   int index) {
    const LayerInfo& flatten = *layers[index];
    if (!FlattensFromAxis1(flatten)) {
        return false;
    }
    bool has_reader = false;
    for (const std::string& output : flatten.outputs) {
        if (structure.outputs.count(output) > 0) {
            return false;
        }
        for (size_t j = index + 1; j < layers.size(); ++j) {
            if (LayerReadsBlob(*layers[j], output)) {
                if (!InnerProductFromAxis1(*layers[j])) {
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

// A network output a dropped layer wrote that its producer cannot write under
// the output's name: a copy of `source` writes it.
struct OutputCopy {
    int index;
    std::string output;
    std::string source;
};

// A single-input Concat along axis 0: one contiguous copy, for a blob of any
// rank, on every device. Named after the dropped layer, so that messages name
// a layer of the model; a second copy of one layer takes the layer's and the
// output's names, made fresh where a layer or blob of the model has that.
std::shared_ptr<LayerInfo> CopyLayer(const LayerInfo& dropped, const std::string& source, const std::string& output,
                                     bool first, std::set<std::string>* taken) {
    auto copy = std::make_shared<LayerInfo>();
    copy->type = LAYER_CONCAT;
    copy->type_str = "Concat";
    copy->name = first ? dropped.name : FreshName(dropped.name + "_" + output, taken);
    copy->inputs = {source};
    copy->outputs = {output};
    auto param = std::make_shared<ConcatLayerParam>();
    param->type = copy->type_str;
    param->name = copy->name;
    param->quantized = dropped.param && dropped.param->quantized;
    param->axis = 0;
    copy->param = param;
    return copy;
}

}  // namespace

std::string NetOptimizerRemoveLayers::Strategy() {
    return kNetOptimizerRemoveLayers;
}

bool NetOptimizerRemoveLayers::IsSupported(const NetworkConfig& config) {
    return true;
}

bool NetOptimizerRemoveLayers::FoldingRunNeedsIt() const {
    return true;
}

Status NetOptimizerRemoveLayers::Optimize(NetStructure* structure, NetResource* resource) {
    RETURN_ON_NULL_STRUCTURE(structure);
    const std::vector<std::shared_ptr<LayerInfo>> layers = structure->layers;
    const int count = static_cast<int>(layers.size());

    std::map<std::string, std::string> renames;
    std::vector<bool> removed(count, false);
    std::set<std::string> kept_writes;
    for (int i = 0; i < count; ++i) {
        const LayerInfo& layer = *layers[i];
        removed[i] = IsRemovable(*structure, layers, i);
        if (!removed[i]) {
            kept_writes.insert(layer.outputs.begin(), layer.outputs.end());
            continue;
        }
        for (const std::string& output : layer.outputs) {
            if (renames.count(output) > 0) {
                return StatusNamingLayer(layer, Status(KRNERR_INVALID_MODEL, "duplicated output blobs"));
            }
            renames[output] = layer.inputs[0];
        }
    }
    // A circle of dropped layers is named by one of its layers: a walk that
    // fails has gone round, so the blob it stops at is written on the circle.
    for (int i = 0; i < count; ++i) {
        if (!removed[i]) {
            continue;
        }
        for (const std::string& output : layers[i]->outputs) {
            std::string name = output;
            const Status status = Resolve(renames, layers.size(), &name);
            if (status == KRN_OK) {
                continue;
            }
            for (int j = 0; j < count; ++j) {
                const std::vector<std::string>& writes = layers[j]->outputs;
                if (removed[j] && std::find(writes.begin(), writes.end(), name) != writes.end()) {
                    return StatusNamingLayer(*layers[j], status);
                }
            }
            return status;
        }
    }

    // A network output a dropped layer wrote keeps its name: the layer that
    // writes the blob it resolves to writes it under the output's name
    // instead, and that blob's readers read it so. Where that cannot be (the
    // blob is a network input or a constant, is itself a network output, or
    // already took another output's name), a copy writes the output.
    std::map<std::string, std::string> takeovers;
    std::vector<OutputCopy> copies;
    for (int i = 0; i < count; ++i) {
        if (!removed[i]) {
            continue;
        }
        for (const std::string& output : layers[i]->outputs) {
            if (structure->outputs.count(output) == 0) {
                continue;
            }
            std::string source = output;
            RETURN_ON_NEQ(Resolve(renames, layers.size(), &source), KRN_OK);
            if (kept_writes.count(source) > 0 && structure->outputs.count(source) == 0 &&
                takeovers.count(source) == 0) {
                takeovers[source] = output;
            } else {
                copies.push_back({i, output, source});
            }
        }
    }
    const auto final_name = [&](std::string* name) {
        RETURN_ON_NEQ(Resolve(renames, layers.size(), name), KRN_OK);
        auto it = takeovers.find(*name);
        if (it != takeovers.end()) {
            *name = it->second;
        }
        return Status();
    };

    // A copy's name may be no layer's and no blob's of the model.
    std::set<std::string> taken = NamesInUse(*structure);
    LayerEdits edits;
    std::vector<std::shared_ptr<LayerInfo>> kept_layers;
    auto copy = copies.begin();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<LayerInfo>& layer = layers[i];
        if (removed[i]) {
            for (bool first = true; copy != copies.end() && copy->index == i; ++copy, first = false) {
                std::string source = copy->source;
                RETURN_ON_NEQ(final_name(&source), KRN_OK);
                kept_layers.push_back(CopyLayer(*layer, source, copy->output, first, &taken));
            }
            continue;
        }
        std::vector<std::string> inputs = layer->inputs;
        for (std::string& input : inputs) {
            RETURN_ON_NEQ(final_name(&input), KRN_OK);
        }
        std::vector<std::string> outputs = layer->outputs;
        for (std::string& output : outputs) {
            auto it = takeovers.find(output);
            output = it == takeovers.end() ? output : it->second;
        }
        if (inputs != layer->inputs) {
            edits.Edit(layer).inputs = inputs;
        }
        if (outputs != layer->outputs) {
            edits.Edit(layer).outputs = outputs;
        }
        kept_layers.push_back(layer);
    }

    // The names the dropped layers wrote and the blobs whose producers took
    // an output's name leave the blob set, unless something still names them.
    std::set<std::string> named(structure->outputs.begin(), structure->outputs.end());
    for (const auto& input : structure->input_shapes) {
        named.insert(input.first);
    }
    for (const auto& constant : ResourceOrEmpty(resource).constants) {
        named.insert(constant.first);
    }
    for (const auto& layer : kept_layers) {
        const LayerInfo& edited = edits.View(layer);
        named.insert(edited.inputs.begin(), edited.inputs.end());
        named.insert(edited.outputs.begin(), edited.outputs.end());
    }
    for (const auto& entry : renames) {
        if (named.count(entry.first) == 0) {
            edits.RemoveBlob(entry.first);
        }
    }
    for (const auto& entry : takeovers) {
        if (named.count(entry.first) == 0) {
            edits.RemoveBlob(entry.first);
        }
    }
    edits.Commit(structure, kept_layers);

    // An int8 producer now writes the output's name: it keeps the
    // quantisation it wrote its own blob with.
    if (resource) {
        auto& records = resource->layer_resources;
        for (const auto& entry : takeovers) {
            auto scale = records.find(entry.first + kBlobScaleSuffix);
            if (scale != records.end()) {
                records[entry.second + kBlobScaleSuffix] = scale->second;
            }
        }
    }
    return Status();
}

static NetOptimizerRegister<NetOptimizerRemoveLayers> g_net_optimizer_remove_split(1);

}  // namespace optimizer
}  // namespace krni
