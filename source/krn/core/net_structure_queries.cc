#include "krn/core/net_structure_queries.h"

#include <algorithm>

namespace krni {

namespace {

bool IsQuantized(const LayerInfo& layer) {
    return layer.param && layer.param->quantized;
}

}  // namespace

std::shared_ptr<LayerInfo> GetLayerInfoFromName(NetStructure* net_structure, std::string name) {
    if (!net_structure) {
        return nullptr;
    }
    for (const auto& layer : net_structure->layers) {
        if (layer && layer->name == name) {
            return layer;
        }
    }
    return nullptr;
}

bool GetQuantizedInfoFromNetStructure(NetStructure* net_structure) {
    if (!net_structure) {
        return false;
    }
    for (const auto& layer : net_structure->layers) {
        if (layer && IsQuantized(*layer)) {
            return true;
        }
    }
    return false;
}

bool NeedDoConstantFolding(NetStructure* net_structure) {
    if (!net_structure) {
        return false;
    }
    for (const auto& layer : net_structure->layers) {
        if (layer && (layer->type == LAYER_SHAPE || layer->type_str == "Shape")) {
            return true;
        }
    }
    return false;
}

bool IsQuantizedLayerFromInputName(NetStructure* net_structure, const std::string& name) {
    if (!net_structure) {
        return false;
    }
    for (const auto& layer : net_structure->layers) {
        if (!layer) {
            continue;
        }
        if (std::find(layer->inputs.begin(), layer->inputs.end(), name) != layer->inputs.end()) {
            return IsQuantized(*layer);
        }
    }
    return false;
}

}  // namespace krni
