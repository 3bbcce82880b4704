#include "krn/core/net_structure_queries.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "krn/core/macro.h"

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

Status CheckEveryReadBlobIsWritten(const NetStructure& net_structure, const NetResource& net_resource) {
    std::set<std::string> written;
    for (const auto& input : net_structure.input_shapes) {
        written.insert(input.first);
    }
    for (const auto& constant : net_resource.constants) {
        written.insert(constant.first);
    }
    std::vector<const std::string*> read;
    for (const auto& layer : net_structure.layers) {
        if (!layer) {
            continue;
        }
        written.insert(layer->outputs.begin(), layer->outputs.end());
        for (const std::string& name : layer->inputs) {
            read.push_back(&name);
        }
    }
    for (const std::string& name : net_structure.outputs) {
        read.push_back(&name);
    }
    for (const std::string* name : read) {
        if (written.count(*name) == 0) {
            LOGE("blob %s is read but never written\n", name->c_str());
            return Status(KRNERR_PARAM_ERR, "blob " + *name + " is read but never written");
        }
    }
    return Status();
}

Status CheckEveryBlobHasOneWriter(const NetStructure& net_structure) {
    std::set<std::string> written;
    for (const auto& layer : net_structure.layers) {
        if (!layer) {
            continue;
        }
        // Checked against the earlier layers only: a layer naming a blob twice counts once.
        for (const std::string& name : layer->outputs) {
            if (written.count(name) > 0) {
                LOGE("blob %s is written by two layers\n", name.c_str());
                return Status(KRNERR_PARAM_ERR, "blob " + name + " is written by two layers");
            }
        }
        written.insert(layer->outputs.begin(), layer->outputs.end());
    }
    return Status();
}

}  // namespace krni
