/*
 * Stateless helpers that several graph passes call to inspect layers and blob names.
 * CreateReformatLayer builds a layer detached from any structure, so placing it in the layer list
 * is the calling pass's work.
 */
#include "krn/optimizer/net_optimizer_utils.h"

#include <algorithm>

#include "krn/interpreter/layer_param/reformat_layer_param.h"

namespace krni {
namespace optimizer {

const NetResource& ResourceOrEmpty(const NetResource* resource) {
    // A function-local static outlives the call, so callers may hold the reference; for a non-null
    // argument it lives as long as the caller's resource.
    static const NetResource empty;
    return resource ? *resource : empty;
}

std::shared_ptr<LayerInfo> CreateReformatLayer(const std::string& name, DataType src_type, DataType dst_type,
                                               DataFormat src_fmt, DataFormat dst_fmt) {
    auto layer = std::make_shared<LayerInfo>();
    layer->type = LAYER_REFORMAT;
    layer->type_str = "Reformat";
    layer->name = name;
    auto param = std::make_shared<ReformatLayerParam>();
    param->type = "Reformat";
    param->name = name;
    param->src_type = src_type;
    param->dst_type = dst_type;
    param->src_fmt = src_fmt;
    param->dst_fmt = dst_fmt;
    layer->param = param;
    // Inputs and outputs are still empty at this point; the calling pass has to fill them.
    layer->made_by_pass = true;
    return layer;
}

bool IsLayerQuantized(const LayerInfo& layer) {
    return layer.param && layer.param->quantized;
}

bool LayerReadsBlob(const LayerInfo& layer, const std::string& blob) {
    return std::find(layer.inputs.begin(), layer.inputs.end(), blob) != layer.inputs.end();
}

bool IsBlobUsedAfter(const NetStructure& structure, const std::vector<std::shared_ptr<LayerInfo>>& layers, int after,
                     const std::string& blob) {
    if (structure.outputs.count(blob) > 0) {
        return true;
    }
    // The layer at `after` itself is not examined, and after = -1 wraps to 0, which scans the
    // whole list.
    for (size_t j = static_cast<size_t>(after) + 1; j < layers.size(); ++j) {
        if (LayerReadsBlob(*layers[j], blob)) {
            return true;
        }
    }
    return false;
}

}  // namespace optimizer
}  // namespace krni
