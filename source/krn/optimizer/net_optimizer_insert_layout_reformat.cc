/*
 * Settles one data format for each layer that is not constant and puts a Reformat layer wherever a
 * blob arrives in another format than its reader chose. Optimize handles the model inputs first
 * and then the layers in order; each step records the choice of the readers it reaches in
 * chosen_layouts_, so a layer must have been reached before its own turn as producer. New blobs
 * and redirected inputs gather in a LayerEdits object that is committed once at the end.
 * IsSupported has to run first, because it records the devices and the requested format on which
 * the choices depend.
 */
#include "krn/optimizer/net_optimizer_insert_layout_reformat.h"

#include <algorithm>
#include <string>

#include "krn/core/abstract_device.h"
#include "krn/core/macro.h"
#include "krn/core/net_structure_queries.h"
#include "krn/optimizer/layer_edits.h"
#include "krn/optimizer/net_optimizer_manager.h"
#include "krn/optimizer/net_optimizer_names.h"
#include "krn/optimizer/net_optimizer_utils.h"

namespace krni {
namespace optimizer {

namespace {

constexpr DeviceType kFallbackDeviceType = static_cast<DeviceType>(0x10);
// The format a device of type 0x1000 is given; no such device exists here.
constexpr DataFormat kOpenClDataFormat = static_cast<DataFormat>(8);

// "_<format>_layout_reformat".
std::string LayoutSuffix(DataFormat format) {
    // The format's number is part of the name, so one blob converted into two formats gets two
    // names: format 8 gives "_8_layout_reformat".
    return "_" + std::to_string(static_cast<int>(format)) + "_layout_reformat";
}

bool Contains(const std::vector<DataFormat>& layouts, DataFormat format) {
    return std::find(layouts.begin(), layouts.end(), format) != layouts.end();
}

// A layer whose type the device (and the fallback it may borrow from) has no
// acceleration for: named with its type, the one thing the user can act on.
Status NoImplementationStatus(const LayerInfo& layer, DeviceType device) {
    const std::string message = LayerLabel(layer) + " has no implementation on device " + DeviceTypeText(device);
    LOGE("NetOptimizerInsertLayoutReformat Error: %s\n", message.c_str());
    return Status(KRNERR_LAYER_ERR, message);
}

// Constant layers take no part in the choice: they are skipped as producers and as readers, and so
// get no entry in chosen_layouts_.
bool IsConstantLayer(const NetResource& resource, const LayerInfo& layer) {
    return resource.const_layer_names.count(layer.name) > 0;
}

}  // namespace

std::string NetOptimizerInsertLayoutReformat::Strategy() {
    return kNetOptimizerInsertLayoutReformat;
}

bool NetOptimizerInsertLayoutReformat::IsSupported(const NetworkConfig& config) {
    device_type_ = config.device_type;
    config_format_ = config.data_format;
    device_ = GetDevice(config.device_type);
    adaptor_device_ = GetDevice(DEVICE_ARM);
    if (!adaptor_device_) {
        adaptor_device_ = GetDevice(kFallbackDeviceType);
    }
    return device_type_ == DEVICE_ARM || device_type_ == DEVICE_OPENCL || device_type_ == DEVICE_METAL;
}

// The result is never null, so callers dereference it at once; an empty list is how a missing
// implementation shows.
std::shared_ptr<ImplementedLayout> NetOptimizerInsertLayoutReformat::GetLayoutsByLayerType(LayerType type) {
    // A device type without a registered device has no layouts of its own.
    if (device_) {
        std::shared_ptr<ImplementedLayout> layouts = device_->GetImplementedLayout(type);
        if (layouts && !layouts->layouts.empty()) {
            return layouts;
        }
    }
    std::shared_ptr<ImplementedLayout> adaptor_layouts =
        adaptor_device_ ? adaptor_device_->GetImplementedLayout(type) : nullptr;
    auto result = std::make_shared<ImplementedLayout>();
    // The fallback only proves that an implementation of the type exists; its own formats are not
    // passed on. The layer gets the target device's format instead, for example NC4HW4 on Metal
    // whatever the fallback lists.
    if (adaptor_layouts && !adaptor_layouts->layouts.empty()) {
        if (device_type_ == DEVICE_OPENCL) {
            result->layouts.push_back(kOpenClDataFormat);
        } else if (device_type_ == DEVICE_METAL) {
            result->layouts.push_back(DATA_FORMAT_NC4HW4);
        }
        return result;
    }
    LOGE("NetOptimizerInsertLayoutReformat Error: empty adaptor device layouts of %d\n", static_cast<int>(type));
    return result;
}

DataFormat NetOptimizerInsertLayoutReformat::ModelInputFormat() const {
    if (config_format_ != DATA_FORMAT_AUTO) {
        return config_format_;
    }
    if (device_type_ == DEVICE_ARM || device_type_ == DEVICE_METAL) {
        return DATA_FORMAT_NC4HW4;
    }
    return device_type_ == DEVICE_OPENCL ? kOpenClDataFormat : DATA_FORMAT_AUTO;
}

// The first blob to reach a layer settles its format, and later blobs must follow. Say a layer
// implements A and B: a first blob in B fits, so B is recorded and the result is false; a second
// blob in A then gives true with target B, although A is implemented too. Had the first blob come
// in C, the choice would be A, the first listed. `layouts` must not be empty, since its first
// entry is the default, and *target is not written when the result is false.
bool NetOptimizerInsertLayoutReformat::ApplyConsumerRule(DataFormat format, const std::vector<DataFormat>& layouts,
                                                         const LayerInfo& layer, DataFormat* target) {
    auto chosen = chosen_layouts_.find(layer.name);
    const bool needs = chosen != chosen_layouts_.end() ? chosen->second != format : !Contains(layouts, format);
    if (!needs) {
        chosen_layouts_[layer.name] = format;
        return false;
    }
    *target = chosen != chosen_layouts_.end() ? chosen->second : layouts[0];
    chosen_layouts_[layer.name] = *target;
    return true;
}

Status NetOptimizerInsertLayoutReformat::AdjustLayer(const std::vector<std::shared_ptr<LayerInfo>>& layers,
                                                     LayerEdits& edits, const NetResource& resource,
                                                     DataFormat producer_format, DataFormat target_format,
                                                     LayerInfo& reformat, const std::vector<std::string>& blob_names,
                                                     int index, int count) {
    const std::string suffix = LayoutSuffix(target_format);
    // The predicate can only answer yes or no, so a reader that needs a conversion but has no
    // recorded choice is reported through this flag, read after each redirect.
    bool unchosen = false;
    auto chose_target = [&](const std::shared_ptr<LayerInfo>& layer) {
        if (IsConstantLayer(resource, *layer)) {
            return false;
        }
        std::shared_ptr<ImplementedLayout> layouts = GetLayoutsByLayerType(layer->type);
        auto chosen = chosen_layouts_.find(layer->name);
        const bool needs = chosen != chosen_layouts_.end() ? chosen->second != producer_format
                                                           : !Contains(layouts->layouts, producer_format);
        if (!needs) {
            return false;
        }
        if (chosen == chosen_layouts_.end()) {
            unchosen = true;
            return false;
        }
        // A reader that chose yet another format keeps the old name here; the Reformat made for
        // its own target redirects it.
        return chosen->second == target_format;
    };
    // Inputs and outputs pair up by position: the n-th output is the converted n-th input.
    reformat.inputs = blob_names;
    for (const std::string& name : blob_names) {
        const std::string converted = name + suffix;
        reformat.outputs.push_back(converted);
        edits.AddBlob(converted);
        // The range starts just behind the producer; a model input passes index -1, which makes it
        // start at layer 0.
        edits.RedirectInputs(layers, index + 1, count, name, converted, chose_target);
        if (unchosen) {
            LOGE("NetOptimizerInsertLayoutReformat Error: layout of next layer not choosen\n");
            return Status(KRNERR_LAYER_ERR, "NetOptimizerInsertLayoutReformat Error: layout of next layer not choosen");
        }
    }
    return Status();
}

Status NetOptimizerInsertLayoutReformat::InsertForModelInput(const std::vector<std::shared_ptr<LayerInfo>>& layers,
                                                             LayerEdits& edits, const NetResource& resource,
                                                             const std::string& input, DataFormat input_format,
                                                             std::vector<std::shared_ptr<LayerInfo>>& new_layers) {
    const int count = static_cast<int>(layers.size());
    // Holds each target once, so readers that want the same format share one Reformat.
    std::vector<DataFormat> targets;
    for (const auto& layer : layers) {
        if (IsConstantLayer(resource, *layer) || !LayerReadsBlob(edits.View(layer), input)) {
            continue;
        }
        std::shared_ptr<ImplementedLayout> layouts = GetLayoutsByLayerType(layer->type);
        if (layouts->layouts.empty()) {
            return NoImplementationStatus(*layer, device_type_);
        }
        DataFormat target;
        if (ApplyConsumerRule(input_format, layouts->layouts, *layer, &target) && !Contains(targets, target)) {
            targets.push_back(target);
        }
    }
    // The readers' choices are all recorded before the first redirect, because AdjustLayer selects
    // readers by those choices.
    for (DataFormat target : targets) {
        auto reformat = CreateReformatLayer(input + LayoutSuffix(target) + kReformatFromModelInput, DATA_TYPE_AUTO,
                                            DATA_TYPE_AUTO, input_format, target);
        RETURN_ON_NEQ(AdjustLayer(layers, edits, resource, input_format, target, *reformat, {input}, -1, count),
                      KRN_OK);
        new_layers.push_back(reformat);
    }
    return Status();
}

Status NetOptimizerInsertLayoutReformat::InsertForProducer(const std::vector<std::shared_ptr<LayerInfo>>& layers,
                                                           LayerEdits& edits, const NetResource& resource, int index,
                                                           std::vector<std::shared_ptr<LayerInfo>>& new_layers) {
    const int count = static_cast<int>(layers.size());
    const LayerInfo& producer = edits.View(layers[index]);
    auto chosen = chosen_layouts_.find(producer.name);
    if (chosen == chosen_layouts_.end()) {
        LOGE("NetOptimizerInsertLayoutReformat Error: layout of cur layer not choosen, index: %d, layer: %s\n", index,
             producer.name.c_str());
        return Status(KRNERR_LAYER_ERR, "NetOptimizerInsertLayoutReformat Error: layout of cur layer not choosen");
    }
    const DataFormat format = chosen->second;
    // Target format (ascending) to the blobs to convert into it, in order found.
    std::map<DataFormat, std::vector<std::string>> groups;
    for (const std::string& output : producer.outputs) {
        if (resource.constants.count(output) > 0) {
            continue;
        }
        for (int j = index + 1; j < count; ++j) {
            const LayerInfo& reader = edits.View(layers[j]);
            if (IsConstantLayer(resource, reader)) {
                continue;
            }
            // The formats are looked up before the read test, so a later layer without any ends
            // the pass even if it does not read this output.
            std::shared_ptr<ImplementedLayout> layouts = GetLayoutsByLayerType(reader.type);
            if (layouts->layouts.empty()) {
                return NoImplementationStatus(reader, device_type_);
            }
            // A reader of several outputs gets the same target for each. If the producer writes a
            // and b in format F and the reader implements only G, then a records G as the choice,
            // b finds G recorded and different from F, and group G becomes {a, b}, served by one
            // Reformat.
            DataFormat target;
            if (LayerReadsBlob(reader, output) && ApplyConsumerRule(format, layouts->layouts, reader, &target)) {
                std::vector<std::string>& names = groups[target];
                // Two readers may want the same output in the same format; it is listed once, so
                // the Reformat writes it once.
                if (std::find(names.begin(), names.end(), output) == names.end()) {
                    names.push_back(output);
                }
            }
        }
    }
    for (const auto& group : groups) {
        auto reformat = CreateReformatLayer(producer.name + LayoutSuffix(group.first), DATA_TYPE_AUTO, DATA_TYPE_AUTO,
                                            format, group.first);
        RETURN_ON_NEQ(AdjustLayer(layers, edits, resource, format, group.first, *reformat, group.second, index, count),
                      KRN_OK);
        new_layers.push_back(reformat);
    }
    return Status();
}

Status NetOptimizerInsertLayoutReformat::Optimize(NetStructure* structure, NetResource* resource) {
    RETURN_ON_NULL_STRUCTURE(structure);
    const std::vector<std::shared_ptr<LayerInfo>> layers = structure->layers;
    if (GetQuantizedInfoFromNetStructure(structure)) {
        return Status();
    }
    const NetResource& res = ResourceOrEmpty(resource);
    // The pass object keeps its members between runs. A choice left by a run that returned early
    // would otherwise count as settled for a layer of the same name in the next network.
    chosen_layouts_.clear();
    LayerEdits edits;
    std::vector<std::shared_ptr<LayerInfo>> new_layers;

    const DataFormat input_format = ModelInputFormat();
    // Inputs come first, so their Reformats stand ahead of the layers, and the layers reading them
    // have a format before their own turn as producers.
    for (const auto& input : structure->input_shapes) {
        if (res.constants.count(input.first) == 0) {
            RETURN_ON_NEQ(InsertForModelInput(layers, edits, res, input.first, input_format, new_layers), KRN_OK);
        }
    }
    // InsertForProducer looks only at later layers, so this relies on producers standing before
    // their readers. Each Reformat lands directly behind its producer and thus ahead of the
    // readers redirected to it.
    for (int p = 0; p < static_cast<int>(layers.size()); ++p) {
        new_layers.push_back(layers[p]);
        if (!IsConstantLayer(res, *layers[p])) {
            RETURN_ON_NEQ(InsertForProducer(layers, edits, res, p, new_layers), KRN_OK);
        }
    }
    edits.Commit(structure, new_layers);
    chosen_layouts_.clear();
    return Status();
}

static NetOptimizerRegister<NetOptimizerInsertLayoutReformat> g_net_optimizer_insert_layout_reformat(1000);

}  // namespace optimizer
}  // namespace krni
