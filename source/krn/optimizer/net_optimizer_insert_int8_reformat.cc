/*
 * Puts Reformat layers between quantized and float layers, so that a blob crossing from one kind
 * to the other exists in both types. Optimize treats model inputs first, then each layer with its
 * later readers; CreateReformat picks types and layouts, and AdjustLayer wires the names. Renames
 * are collected in a LayerEdits, so the shared records stay unchanged until the Commit at the end.
 * IsSupported must run first, since it records the device that decides the layout.
 */
#include "krn/optimizer/net_optimizer_insert_int8_reformat.h"

#include "krn/core/abstract_device.h"
#include "krn/core/net_structure_queries.h"
#include "krn/optimizer/layer_edits.h"
#include "krn/optimizer/net_optimizer_manager.h"
#include "krn/optimizer/net_optimizer_names.h"
#include "krn/optimizer/net_optimizer_utils.h"

namespace krni {
namespace optimizer {

namespace {

const char kInt8ReformatSuffix[] = "_int8_reformat";

}  // namespace

std::string NetOptimizerInsertInt8Reformat::Strategy() {
    return kNetOptimizerInsertInt8Reformat;
}

bool NetOptimizerInsertInt8Reformat::IsSupported(const NetworkConfig& config) {
    device_ = GetDevice(config.device_type);
    const int device = static_cast<int>(config.device_type);
    return device == 0x0 || device == 0x10 || device == 0x20 || device == 0x1070;
}

std::shared_ptr<LayerInfo> NetOptimizerInsertInt8Reformat::CreateReformat(const std::string& name, bool src_is_int8) {
    // Only the ARM device gets explicit layouts: int8 to float goes from NHWC4 to NC4HW4 there,
    // and float to int8 the other way round. Other devices, or a null device, get the automatic
    // format on both sides.
    const bool packed = device_ && device_->GetDeviceType() == DEVICE_ARM;
    const DataFormat int8_fmt = packed ? DATA_FORMAT_NHWC4 : DATA_FORMAT_AUTO;
    const DataFormat float_fmt = packed ? DATA_FORMAT_NC4HW4 : DATA_FORMAT_AUTO;
    if (src_is_int8) {
        return CreateReformatLayer(name, DATA_TYPE_INT8, DATA_TYPE_FLOAT, int8_fmt, float_fmt);
    }
    return CreateReformatLayer(name, DATA_TYPE_FLOAT, DATA_TYPE_INT8, float_fmt, int8_fmt);
}

// In both directions the suffixed name holds the float data and the old name the int8 data. For a
// blob c, an int8 producer keeps writing c and the Reformat turns it into c_int8_reformat; a float
// producer is renamed to write c_int8_reformat and the Reformat turns that into c. Readers that
// are quantized therefore keep their inputs.
void NetOptimizerInsertInt8Reformat::AdjustLayer(const std::vector<std::shared_ptr<LayerInfo>>& layers,
                                                 LayerEdits& edits, const std::shared_ptr<LayerInfo>& producer,
                                                 LayerInfo& reformat, const std::vector<std::string>& names, int index,
                                                 int count) {
    const bool producer_int8 = IsLayerQuantized(*producer);
    // Either way the float readers move to the converted name.
    auto reads_float = [&](const std::shared_ptr<LayerInfo>& layer) { return !IsLayerQuantized(edits.View(layer)); };
    if (producer_int8) {
        reformat.inputs = names;
    } else {
        reformat.outputs = names;
    }
    for (const std::string& name : names) {
        const std::string converted = name + kInt8ReformatSuffix;
        edits.AddBlob(converted);
        if (producer_int8) {
            reformat.outputs.push_back(converted);
        } else {
            // The float producer now writes the float copy; the Reformat
            // writes the int8 data under the old name.
            reformat.inputs.push_back(converted);
            for (std::string& output : edits.Edit(producer).outputs) {
                if (output == name) {
                    output = converted;
                }
            }
        }
        edits.RedirectInputs(layers, index + 1, count, name, converted, reads_float);
    }
}

Status NetOptimizerInsertInt8Reformat::Optimize(NetStructure* structure, NetResource* resource) {
    RETURN_ON_NULL_STRUCTURE(structure);
    const std::vector<std::shared_ptr<LayerInfo>> layers = structure->layers;
    const int count = static_cast<int>(layers.size());
    if (count < 2 || !GetQuantizedInfoFromNetStructure(structure)) {
        return Status();
    }
    LayerEdits edits;
    std::vector<std::shared_ptr<LayerInfo>> new_layers;

    // Model inputs read by both kinds: the input counts as int8.
    for (const auto& input : structure->input_shapes) {
        int int8_readers = 0;
        int float_readers = 0;
        for (const auto& layer : layers) {
            if (LayerReadsBlob(*layer, input.first)) {
                (IsLayerQuantized(*layer) ? int8_readers : float_readers) += 1;
            }
        }
        if (int8_readers == 0 || float_readers == 0) {
            continue;
        }
        // No layer produces a model input, so this record only carries the quantized flag that
        // makes AdjustLayer take the int8 branch; it is not added to the layer list.
        auto standby_producer = std::make_shared<LayerInfo>();
        standby_producer->param = std::make_shared<LayerParam>();
        standby_producer->param->quantized = true;
        auto reformat = CreateReformat(input.first + kInt8ReformatSuffix + kReformatFromModelInput, true);
        // Index -1 makes the redirect start at layer 0.
        AdjustLayer(layers, edits, standby_producer, *reformat, {input.first}, -1, count);
        new_layers.push_back(reformat);
    }

    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<LayerInfo>& cur = layers[i];
        new_layers.push_back(cur);
        if (cur->type == LAYER_REFORMAT) {
            continue;
        }
        const bool cur_int8 = IsLayerQuantized(*cur);
        std::vector<std::string> names;
        for (const std::string& output : edits.View(cur).outputs) {
            for (int j = i + 1; j < count; ++j) {
                const LayerInfo& reader = edits.View(layers[j]);
                if (reader.type != LAYER_REFORMAT && IsLayerQuantized(reader) != cur_int8 &&
                    LayerReadsBlob(reader, output)) {
                    names.push_back(output);
                    // One reader of the other kind is enough; going on would list the same output
                    // once per reader and wire it repeatedly.
                    break;
                }
            }
        }
        if (names.empty()) {
            continue;
        }
        auto reformat = CreateReformat(cur->name + kInt8ReformatSuffix, cur_int8);
        AdjustLayer(layers, edits, cur, *reformat, names, i, count);
        new_layers.push_back(reformat);
    }
    // The Reformats already stand directly after their producers, or ahead of the layers for model
    // inputs, so the list is installed in running order.
    edits.Commit(structure, new_layers);
    return Status();
}

// After the reduced-precision pass (priority 2), as when both shared it and
// the names ordered them.
static NetOptimizerRegister<NetOptimizerInsertInt8Reformat> g_net_optimizer_insert_int8_reformat(3);

}  // namespace optimizer
}  // namespace krni
