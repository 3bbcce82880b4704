#include "krn/interpreter/ncnn/optimizer/memory_data_optimizer.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/const_layer_param.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/optimizer/ncnn_optimizer_manager.h"

namespace krni {
namespace ncnn {

const std::set<LayerType> binary_op_sets = {LAYER_ADD, LAYER_SUB, LAYER_MUL, LAYER_DIV};

namespace {

// The blob a constant layer produces, which its readers name.
const std::string& ConstBlob(const LayerInfo& const_layer) {
    return const_layer.outputs.size() == 1 ? const_layer.outputs[0] : const_layer.name;
}

// The constant's records, checked.
Status FindConst(const LayerInfo& const_layer, NetResource* resource, ConstLayerParam** param,
                 ConstLayerResource** weights) {
    *param = dynamic_cast<ConstLayerParam*>(const_layer.param.get());
    if (!*param) {
        return Status(KRNERR_INVALID_MODEL, "Error: const param null.");
    }
    if (!resource || resource->layer_resources.count(const_layer.name) == 0) {
        return Status(KRNERR_INVALID_MODEL, "Error: not found const weights.");
    }
    auto found = resource->layer_resources.find(const_layer.name);
    *weights = dynamic_cast<ConstLayerResource*>(found->second.get());
    if (!*weights) {
        return Status(KRNERR_INVALID_MODEL, "Error: const weights null.");
    }
    return Status();
}

// How the layers read one constant.
struct ConstUse {
    std::shared_ptr<LayerInfo> layer;
    // Binary layers that take it as their constant operand.
    std::vector<std::shared_ptr<LayerInfo>> takers;
    // Read by a layer that cannot take it: the first such reading, said.
    bool other_reader = false;
    std::string reason;
};

// A layer as messages name it: its type text, and the kind it became where
// the text does not say it (ncnn's BinaryOp of an operation).
std::string Named(const LayerInfo& layer) {
    const std::string kind = LayerTypeText(layer.type);
    std::string type = layer.type_str.empty() ? kind : layer.type_str;
    if (layer.type_str != kind && layer.type != LAYER_CONST && !layer.type_str.empty()) {
        type += " " + kind;
    }
    return "layer " + layer.name + " (" + type + ")";
}

// Why `reader` cannot take the constant at its input `index`.
std::string WhyNotTaken(const LayerInfo& reader, size_t index) {
    if (reader.inputs.size() != 2 || binary_op_sets.count(reader.type) == 0) {
        return "is read by " + Named(reader) + ", which takes no constant operand";
    }
    if (reader.type == LAYER_DIV && index == 0) {
        return "is read by " + Named(reader) + " as its dividend, where only a constant divisor is taken";
    }
    return "is read by " + Named(reader) + " as a second constant operand, where one is taken";
}

// The input a binary layer takes as its constant operand: the first one that
// names a constant, except a Div's dividend; -1 for none.
int ConstOperand(const LayerInfo& layer, const std::map<std::string, ConstUse>& held) {
    if (layer.inputs.size() != 2 || binary_op_sets.count(layer.type) == 0) {
        return -1;
    }
    for (int i = 0; i < 2; ++i) {
        if (held.count(layer.inputs[i]) > 0) {
            return layer.type == LAYER_DIV && i == 0 ? -1 : i;
        }
    }
    return -1;
}

// Names the constant layer and why it stays unfused.
Status Unfused(const ConstUse& use, const std::string& reason) {
    return Status(KRNERR_INVALID_MODEL, "Error: unfused const layer: " + Named(*use.layer) + " " + reason);
}

Status Unfused(const ConstUse& use) {
    return Unfused(use, use.other_reader ? use.reason : "is read by no layer");
}

bool Fused(const ConstUse& use) {
    return !use.other_reader && !use.takers.empty();
}

}  // namespace

std::string MemoryDataOptimizer::Strategy() {
    return "NCNNOptimizerRemoveMemoryData";
}

Status MemoryDataOptimizer::Optimize(NetStructure* structure, NetResource* resource) {
    RETURN_ON_NEQ(CheckNetStructure(structure), KRN_OK);
    const std::vector<std::shared_ptr<LayerInfo>> layers = structure->layers;
    if (layers.size() < 2) {
        return Status();
    }
    // Plan every conversion and check every constant before changing anything.
    std::map<std::string, ConstUse> held;
    std::vector<std::shared_ptr<LayerInfo>> kept;
    for (const auto& layer : layers) {
        if (layer->type == LAYER_CONST) {
            auto& use = held[ConstBlob(*layer)];
            // A second constant of one name hides the first.
            if (use.layer && !Fused(use)) {
                return use.other_reader ? Unfused(use)
                                        : Unfused(use, "is read by no layer before " + Named(*layer) +
                                                           " writes its blob " + ConstBlob(*layer) + " again");
            }
            use = ConstUse{layer, {}, false, std::string()};
            continue;
        }
        kept.push_back(layer);
        const int operand = ConstOperand(*layer, held);
        for (size_t i = 0; i < layer->inputs.size(); ++i) {
            auto found = held.find(layer->inputs[i]);
            if (found == held.end()) {
                continue;
            }
            if (static_cast<int>(i) == operand) {
                found->second.takers.push_back(layer);
            } else if (!found->second.other_reader) {
                found->second.other_reader = true;
                found->second.reason = WhyNotTaken(*layer, i);
            }
        }
    }
    for (const auto& entry : held) {
        if (!Fused(entry.second)) {
            return Unfused(entry.second);
        }
        ConstLayerParam* param = nullptr;
        ConstLayerResource* weights = nullptr;
        RETURN_ON_NEQ(FindConst(*entry.second.layer, resource, &param, &weights), KRN_OK);
    }

    for (const auto& entry : held) {
        bool named_alike = false;
        for (const auto& taker : entry.second.takers) {
            RETURN_ON_NEQ(convert_const_to_weights(taker, entry.second.layer, resource), KRN_OK);
            named_alike = named_alike || taker->name == entry.second.layer->name;
        }
        // Nothing produces or reads the blob any more, and the weights are
        // the takers' now: a record of no layer would be carried along (and
        // dropped by a packer) for nothing.
        structure->blobs.erase(entry.first);
        if (!named_alike) {
            resource->layer_resources.erase(entry.second.layer->name);
        }
    }
    structure->layers = kept;
    return Status();
}

Status convert_const_to_weights(std::shared_ptr<LayerInfo> layer, std::shared_ptr<LayerInfo> const_layer,
                                NetResource* resource) {
    if (!layer || !const_layer) {
        return Status(KRNERR_INVALID_MODEL, "Error in convert_const_to_weights");
    }
    auto input = std::find(layer->inputs.begin(), layer->inputs.end(), ConstBlob(*const_layer));
    if (input == layer->inputs.end()) {
        return Status(KRNERR_INVALID_MODEL, "Error in convert_const_to_weights");
    }
    ConstLayerParam* param = nullptr;
    ConstLayerResource* weights = nullptr;
    RETURN_ON_NEQ(FindConst(*const_layer, resource, &param, &weights), KRN_OK);

    auto operand = std::make_shared<EltwiseLayerResource>();
    operand->constant = weights->constant;
    operand->constant_shape = param->dims;
    // The layer computes c - x rather than x - c when the constant came first.
    auto* broadcast = dynamic_cast<MultidirBroadcastLayerParam*>(layer->param.get());
    if (broadcast) {
        broadcast->weight_input_index = static_cast<int>(input - layer->inputs.begin());
    }
    layer->inputs.erase(input);
    resource->layer_resources[layer->name] = operand;
    return Status();
}

// Runs first: the Slice expansion reads no constants.
NCNNOptimizerRegister<MemoryDataOptimizer> g_ncnn_memory_data_optimizer(0);

}  // namespace ncnn
}  // namespace krni
