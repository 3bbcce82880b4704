/*
 * Answers questions about a parsed network and refuses networks that break rules its execution
 * relies on. The checks walk the layers in list order, which is also their run order, and collect
 * the names, writers or readers met so far; the first breach is logged and returned as
 * KRNERR_PARAM_ERR. Messages describe layers through LayerLabel, and StatusNamingLayer puts that
 * label before failures that do not yet tell their layer. Empty layer entries are skipped
 * throughout, and nothing here changes the network.
 */
#include "krn/core/net_structure_queries.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/gather_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/layer/layer_data_types.h"

namespace krni {

namespace {

bool IsQuantized(const LayerInfo& layer) {
    return layer.param && layer.param->quantized;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// Looks only at the part of the text before `end`. The length test has to come first, since end -
// length would wrap around for unsigned sizes.
bool EndsWith(const std::string& text, size_t end, const char* tail) {
    const size_t length = std::strlen(tail);
    return end >= length && text.compare(end - length, length, tail) == 0;
}

}  // namespace

// Tells whether a message already names this layer. The name must stand as a whole word, followed
// by the end of the message or one of " :,)", and come right after "ayer " (which fits "Layer" and
// "layer") or "name: ". For the name conv1, "layer conv1: bad" matches, but "layer conv10" fails
// on the 0 that follows and "blob conv1" on the word before it.
bool NamesLayer(const std::string& message, const std::string& name) {
    if (name.empty()) {
        return false;
    }
    for (size_t at = message.find(name); at != std::string::npos; at = message.find(name, at + 1)) {
        const size_t end = at + name.size();
        const bool ends = end == message.size() || std::strchr(" :,)", message[end]) != nullptr;
        if (ends && (EndsWith(message, at, "ayer ") || EndsWith(message, at, "name: "))) {
            return true;
        }
    }
    return false;
}

// The kind comes from the layer's own type text, then from its param, and last from the enum
// value. A Reformat also lists its blobs: with type text "Reformat", a layer r from a to b becomes
// "layer r (Reformat of a into b)".
std::string LayerLabel(const LayerInfo& layer) {
    std::string kind = layer.type_str;
    if (kind.empty() && layer.param) {
        kind = layer.param->type;
    }
    if (kind.empty()) {
        kind = LayerTypeText(layer.type);
    }
    if (layer.type == LAYER_REFORMAT) {
        kind += " of " + Joined(layer.inputs) + " into " + Joined(layer.outputs);
    }
    return "layer " + layer.name + " (" + kind + ")";
}

// Can be applied at several levels of a call chain: the label it adds has the form "layer <name>
// (", which NamesLayer recognises, so a named layer is not put in front a second time. The status
// code is kept in each case.
Status StatusNamingLayer(const LayerInfo& layer, const Status& status) {
    if (status == KRN_OK || NamesLayer(status.message(), layer.name)) {
        return status;
    }
    // Such a text would say nothing about the failure, so the code stands in for it in hex, for
    // example 0x1000 for 4096.
    if (status.message().empty() || status.message() == "OK") {
        char code[16];
        std::snprintf(code, sizeof(code), "0x%X", static_cast<unsigned>(status.code()));
        return Status(status.code(), LayerLabel(layer) + " failed with status " + code);
    }
    return Status(status.code(), LayerLabel(layer) + ": " + status.message());
}

// The first match wins, so the answer is unambiguous only for networks that pass
// CheckEveryLayerHasItsOwnName.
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

bool NeedDoConstantFolding(NetStructure* net_structure, const NetResource* net_resource) {
    if (!net_structure) {
        return false;
    }
    // Without a resource no name counts as constant, and only the Shape and Size test below can
    // succeed.
    const auto is_constant = [net_resource](const std::string& name) {
        return net_resource && net_resource->constants.count(name) > 0;
    };
    for (const auto& layer : net_structure->layers) {
        if (!layer) {
            continue;
        }
        // These two need only the dims of their input, so they count even when the input itself is
        // not constant. Either the enum value or the type text is enough.
        if (layer->type == LAYER_SHAPE || layer->type == LAYER_SIZE || layer->type_str == "Shape" ||
            layer->type_str == "Size") {
            return true;
        }
        // The test for empty inputs is needed because all_of is true for an empty range: a layer
        // without inputs would otherwise count as constant.
        if (!layer->inputs.empty() && std::all_of(layer->inputs.begin(), layer->inputs.end(), is_constant)) {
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
        // The first layer that reads the blob decides, whatever later readers are; a blob that no
        // layer reads gives false.
        if (std::find(layer->inputs.begin(), layer->inputs.end(), name) != layer->inputs.end()) {
            return IsQuantized(*layer);
        }
    }
    return false;
}

DataType InputDataType(const NetStructure& net_structure, const std::string& input, DataType undeclared) {
    auto declared = net_structure.input_data_types.find(input);
    return declared != net_structure.input_data_types.end() ? declared->second : undeclared;
}

// Keeps the set of names that hold data at each point of the run, starting with the network inputs
// and the constants. With the input x, a layer that reads x and writes y passes and adds y; if the
// next layer reads z, the walk stops there.
Status CheckEveryReadBlobIsWritten(const NetStructure& net_structure, const NetResource& net_resource) {
    std::set<std::string> written;
    for (const auto& input : net_structure.input_shapes) {
        written.insert(input.first);
    }
    for (const auto& constant : net_resource.constants) {
        written.insert(constant.first);
    }
    // Layers run in their order: a name read before its writer (a layer
    // reading its own output, say) would reach the reader without data.
    const auto refuse = [&](const std::string& name, const LayerInfo* reader) {
        const bool written_later = std::any_of(
            net_structure.layers.begin(), net_structure.layers.end(), [&](const std::shared_ptr<LayerInfo>& layer) {
                return layer && std::find(layer->outputs.begin(), layer->outputs.end(), name) != layer->outputs.end();
            });
        // A network input declared with no dims has no blob.
        const bool dimless_input = net_structure.input_data_types.count(name) > 0;
        // The order of the cases matters: a dimless input is reported as such even if a layer
        // writes the name later, and a later writer is reported before "never written". A null
        // reader stands for the network's output list.
        const std::string message =
            dimless_input ? "network input " + name + " is declared with no dims" +
                                (reader ? ", and layer " + reader->name + " reads it" : std::string())
            : reader && written_later ? "blob " + name + " is read by layer " + reader->name + " before it is written"
            : reader                  ? LayerLabel(*reader) + ": blob " + name + " is read but never written"
                                      : "network output " + name + " is written by no layer";
        LOGE("%s\n", message.c_str());
        return Status(KRNERR_PARAM_ERR, message);
    };
    for (const auto& layer : net_structure.layers) {
        if (!layer) {
            continue;
        }
        for (const std::string& name : layer->inputs) {
            if (written.count(name) == 0) {
                return refuse(name, layer.get());
            }
        }
        // Must follow the loop over the inputs; added earlier, a layer's own outputs would satisfy
        // its own reads.
        written.insert(layer->outputs.begin(), layer->outputs.end());
    }
    for (const std::string& name : net_structure.outputs) {
        if (written.count(name) == 0) {
            return refuse(name, nullptr);
        }
    }
    return Status();
}

Status CheckEveryLayerHasItsOwnName(const NetStructure& net_structure) {
    std::set<std::string> names;
    for (const auto& layer : net_structure.layers) {
        // insert reports false in `second` when the name is already in the set, so one call both
        // tests and records.
        if (layer && !names.insert(layer->name).second) {
            LOGE("layer %s is named twice\n", layer->name.c_str());
            return Status(KRNERR_PARAM_ERR, "layer " + layer->name + " is named twice");
        }
    }
    return Status();
}

// Makes sure that a blob's data can come from one place only: the host, a stored constant or a
// single layer. With a null resource the rules about constants drop out and the others still
// apply.
Status CheckEveryBlobHasOneWriter(const NetStructure& net_structure, const NetResource* net_resource) {
    const auto refuse = [](const std::string& message) {
        LOGE("%s\n", message.c_str());
        return Status(KRNERR_PARAM_ERR, message);
    };
    // A constant's values would take the place of the host's data or of the
    // layer's output (the devices load constants by name), whichever the
    // network met first.
    const auto stored = [&](const std::string& name) {
        return net_resource && net_resource->constants.count(name) > 0;
    };
    for (const auto& input : net_structure.input_shapes) {
        if (stored(input.first)) {
            return refuse("network input " + input.first + " is also the name of a stored constant");
        }
    }
    // Each blob written so far, to the layer that writes it.
    std::map<std::string, const LayerInfo*> written;
    for (const auto& layer : net_structure.layers) {
        if (!layer) {
            continue;
        }
        // Exempts the layer from the stored-constant rule alone; writing a network input or
        // another layer's blob is still refused.
        const bool folded = net_resource && net_resource->const_layer_names.count(layer->name) > 0;
        // Checked against the earlier layers only: a layer naming a blob twice counts once.
        for (const std::string& name : layer->outputs) {
            // The host's data would be overwritten, and the devices keep an
            // input in a layout of their own.
            if (net_structure.input_shapes.count(name) > 0) {
                return refuse("blob " + name + " is a network input, written by layer " + layer->name);
            }
            if (!folded && stored(name)) {
                return refuse("blob " + name + " is a stored constant, written by layer " + layer->name);
            }
            auto first = written.find(name);
            if (first != written.end() && first->second != layer.get()) {
                return refuse("blob " + name + " is written by two layers: " + LayerLabel(*first->second) + " and " +
                              LayerLabel(*layer));
            }
        }
        for (const std::string& name : layer->outputs) {
            written.emplace(name, layer.get());
        }
    }
    return Status();
}

// True only for the last input of a Gather whose indices are not in the resource. With the inputs
// {data, idx}, index 1 gives true and index 0 false; with the indices in the resource both give
// false.
bool ReadsIndicesByValue(const LayerInfo& layer, size_t index) {
    auto* gather = layer.type == LAYER_GATHER ? dynamic_cast<GatherLayerParam*>(layer.param.get()) : nullptr;
    return gather && !gather->indices_in_resource && index + 1 == layer.inputs.size();
}

// Refuses a network input that is needed both as int32 indices and in another declared type. An
// input ids declared float that feeds a Gather's indices and also another layer as data is
// refused; declared int32, or used as indices alone, it passes.
Status CheckIndexInputsReadOneWay(const NetStructure& net_structure) {
    // The network input each blob passes on through Reformats, and, per
    // network input, its first reader as indices and its first other one.
    std::map<std::string, std::string> source;
    for (const auto& input : net_structure.input_shapes) {
        source[input.first] = input.first;
    }
    std::map<std::string, std::pair<const LayerInfo*, const LayerInfo*>> readers;
    for (const auto& layer : net_structure.layers) {
        // A Shape or a Size reads the dims alone, which the type leaves as they are.
        if (!layer || layer->type == LAYER_SHAPE || layer->type == LAYER_SIZE) {
            continue;
        }
        for (size_t i = 0; i < layer->inputs.size(); ++i) {
            auto input = source.find(layer->inputs[i]);
            // Constants and blobs computed by other layers have no entry, as only network inputs
            // are traced.
            if (input == source.end()) {
                continue;
            }
            // A Reformat is not counted as a reader: its outputs are traced back to the same
            // network input, so their readers count as readers of that input. One pass is enough
            // as long as a Reformat stands before the layers that read its outputs.
            if (layer->type == LAYER_REFORMAT) {
                for (const std::string& output : layer->outputs) {
                    source[output] = input->second;
                }
                continue;
            }
            auto& first = readers[input->second];
            // A reference to the slot in the map, so the next line stores the layer there. A new
            // entry starts with two null pointers, and a filled slot keeps its first reader for
            // the message.
            const LayerInfo*& reader = ReadsIndicesByValue(*layer, i) ? first.first : first.second;
            reader = reader ? reader : layer.get();
        }
    }
    for (const auto& entry : readers) {
        const std::string& name = entry.first;
        // An input without a declared type counts as float here, and so can conflict with a use as
        // indices.
        const DataType declared = InputDataType(net_structure, name, DATA_TYPE_FLOAT);
        const LayerInfo* indices = entry.second.first;
        const LayerInfo* data = entry.second.second;
        const bool output = net_structure.outputs.count(name) > 0;
        // There is no conflict when int32 is the declared type, when nobody reads the input as
        // indices, or when the indices are its only use. Being a network output counts as a use as
        // data.
        if (declared == DATA_TYPE_INT32 || !indices || (!data && !output)) {
            continue;
        }
        const std::string message = "network input " + name + ", declared " + DataTypeText(declared) +
                                    ", is read as indices by " + LayerLabel(*indices) +
                                    ", which holds it as int32, and " +
                                    (data ? "as data by " + LayerLabel(*data) : std::string("is a network output"));
        LOGE("%s\n", message.c_str());
        return Status(KRNERR_PARAM_ERR, message);
    }
    return Status();
}

}  // namespace krni
