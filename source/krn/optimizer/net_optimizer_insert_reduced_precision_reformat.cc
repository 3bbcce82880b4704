/*
 * Puts Reformat layers between layers that run in a reduced float type and layers that run in full
 * float, so that both can work in one network. IsSupported settles the device and the reduced
 * type, which the other methods read, so it must be called first. Optimize infers the blob types
 * once, converts model inputs that have readers of both kinds, then walks the layers in order and
 * gives a producer one Reformat for all outputs that later readers of the other kind need.
 * AdjustLayer redirects those readers in a LayerEdits object, which is committed at the end.
 */
#include "krn/optimizer/net_optimizer_insert_reduced_precision_reformat.h"

#include <map>
#include <set>

#include "krn/core/abstract_device.h"
#include "krn/core/macro.h"
#include "krn/core/net_structure_queries.h"
#include "krn/core/reduced_precision.h"
#include "krn/interpreter/layer_param/gather_layer_param.h"
#include "krn/optimizer/layer_edits.h"
#include "krn/optimizer/net_optimizer_manager.h"
#include "krn/optimizer/net_optimizer_names.h"
#include "krn/optimizer/net_optimizer_utils.h"

namespace krni {
namespace optimizer {

namespace {

const char kFp16ReformatSuffix[] = "_fp16_reformat";
const char kBfp16ReformatSuffix[] = "_bfp16_reformat";

const std::set<LayerType> kFp32SpecialLayerTypes = {LAYER_GATHER};

// The Gather's resource, or null when it has none of that kind.
const GatherLayerResource* FindGatherResource(const NetResource& resource, const LayerInfo& layer) {
    auto it = resource.layer_resources.find(layer.name);
    // The cast also yields null for an empty pointer or a resource of another class, so one null
    // test by the caller covers these cases and a missing entry.
    return it == resource.layer_resources.end() ? nullptr : dynamic_cast<const GatherLayerResource*>(it->second.get());
}

}  // namespace

// The layer type alone does not decide: the Gather must also take its data from the resource, and
// that data must be float. A Gather with half data there, or with its data arriving as a blob,
// gives false and follows the device's record.
bool IsSpecialCase_fp32(const NetResource& resource, const LayerInfo& layer) {
    if (kFp32SpecialLayerTypes.count(layer.type) == 0) {
        return false;
    }
    auto* param = dynamic_cast<GatherLayerParam*>(layer.param.get());
    if (!param || !param->data_in_resource) {
        return false;
    }
    const GatherLayerResource* gather = FindGatherResource(resource, layer);
    return gather && gather->data.GetDataType() == DATA_TYPE_FLOAT;
}

std::string NetOptimizerInsertReducedPrecisionReformat::Strategy() {
    return kNetOptimizerInsertReducedPrecisionReformat;
}

bool NetOptimizerInsertReducedPrecisionReformat::IsSupported(const NetworkConfig& config) {
    device_ = GetDevice(config.device_type);
    device_type_ = config.device_type;
    reduced_type_ = RequestedReducedType(config.device_type, config.precision);
    if (device_type_ != DEVICE_NAIVE && device_type_ != DEVICE_ARM) {
        return false;
    }
    // A reduced type equal to DATA_TYPE_FLOAT would leave no second precision to convert to or
    // from.
    return reduced_type_ != DATA_TYPE_FLOAT && ProcessorComputes(reduced_type_);
}

const char* NetOptimizerInsertReducedPrecisionReformat::Suffix() const {
    return reduced_type_ == DATA_TYPE_BFP16 ? kBfp16ReformatSuffix : kFp16ReformatSuffix;
}

bool NetOptimizerInsertReducedPrecisionReformat::IsReducedCapable(LayerType type) {
    return ImplementsReducedType(device_, type, reduced_type_);
}

// A device may implement Gather in the reduced type while one particular Gather still runs in
// float, so producers and redirected readers are judged by this test and not by type alone.
bool NetOptimizerInsertReducedPrecisionReformat::RunsReduced(const NetResource& resource, const LayerInfo& layer) {
    return IsReducedCapable(layer.type) && !IsSpecialCase_fp32(resource, layer);
}

std::shared_ptr<LayerInfo> NetOptimizerInsertReducedPrecisionReformat::CreateReformat(const std::string& name,
                                                                                      bool src_is_reduced) {
    // Both sides get the same format, so the layer changes the data type and leaves the layout
    // alone.
    const DataFormat format = device_type_ == DEVICE_ARM ? DATA_FORMAT_NC4HW4 : DATA_FORMAT_AUTO;
    if (src_is_reduced) {
        return CreateReformatLayer(name, reduced_type_, DATA_TYPE_FLOAT, format, format);
    }
    return CreateReformatLayer(name, DATA_TYPE_FLOAT, reduced_type_, format, format);
}

void NetOptimizerInsertReducedPrecisionReformat::AdjustLayer(const std::vector<std::shared_ptr<LayerInfo>>& layers,
                                                             LayerEdits& edits, const NetResource& resource,
                                                             bool src_is_reduced, LayerInfo& reformat,
                                                             const std::vector<std::string>& blob_names, int index,
                                                             int count) {
    // The same "runs reduced" test that decided the Reformat was needed, so a
    // float-data Gather reading a reduced blob is redirected too.
    auto other_precision = [&](const std::shared_ptr<LayerInfo>& layer) {
        // With a reduced source this picks the readers that run in float, with a float source
        // those that run reduced; the others keep the old blob name.
        return resource.const_layer_names.count(layer->name) == 0 &&
               RunsReduced(resource, edits.View(layer)) != src_is_reduced;
    };
    reformat.inputs = blob_names;
    for (const std::string& name : blob_names) {
        // For a blob x and the half type, x is the input and x_fp16_reformat the output at the
        // same position.
        const std::string converted = name + Suffix();
        reformat.outputs.push_back(converted);
        edits.AddBlob(converted);
        edits.RedirectInputs(layers, index + 1, count, name, converted, other_precision);
    }
}

Status NetOptimizerInsertReducedPrecisionReformat::Optimize(NetStructure* structure, NetResource* resource) {
    RETURN_ON_NULL_STRUCTURE(structure);
    const NetResource& res = ResourceOrEmpty(resource);
    const std::vector<std::shared_ptr<LayerInfo>> layers = structure->layers;
    const int count = static_cast<int>(layers.size());
    // With a single layer there is no second one whose precision could differ.
    if (count <= 1 || GetQuantizedInfoFromNetStructure(structure)) {
        return Status();
    }
    bool any_reduced = false;
    for (const auto& layer : layers) {
        any_reduced = any_reduced || IsReducedCapable(layer->type);
    }
    if (!any_reduced) {
        return Status();
    }

    // Only blobs of float values are converted: which they are, the layers'
    // own type steps say, not their kinds (a Flatten of int32 ids gives ids).
    const std::map<std::string, DataType> types = InferBlobDataTypes(*structure, res);
    auto holds_floats = [&](const std::string& blob) {
        // A blob without an inferred type counts as float and stays open to conversion.
        auto found = types.find(blob);
        return found == types.end() || HoldsFloatValues(found->second);
    };

    LayerEdits edits;
    std::vector<std::shared_ptr<LayerInfo>> new_layers;
    for (const auto& input : structure->input_shapes) {
        // Constants, and inputs of integer values, are never converted.
        if (res.constants.count(input.first) > 0 || !holds_floats(input.first)) {
            continue;
        }
        int reduced_readers = 0;
        int float_readers = 0;
        for (const auto& layer : layers) {
            if (res.const_layer_names.count(layer->name) == 0 && LayerReadsBlob(*layer, input.first)) {
                (IsReducedCapable(layer->type) ? reduced_readers : float_readers) += 1;
            }
        }
        // A Reformat is made only when both counts are above zero. The input then keeps its name
        // for the reduced data, hence the source flag true below, and the float readers move to
        // the converted blob.
        if (reduced_readers == 0 || float_readers == 0) {
            continue;
        }
        auto reformat = CreateReformat(input.first + Suffix() + kReformatFromModelInput, true);
        AdjustLayer(layers, edits, res, true, *reformat, {input.first}, -1, count);
        new_layers.push_back(reformat);
    }

    for (int p = 0; p < count; ++p) {
        const std::shared_ptr<LayerInfo>& layer = layers[p];
        new_layers.push_back(layer);
        if (res.const_layer_names.count(layer->name) > 0) {
            continue;
        }
        const bool reduced = RunsReduced(res, *layer);
        // With two precisions there is one possible target, so one list is enough. If a reduced
        // layer writes a, b and c, and float layers read a and c, the list is {a, c} and one
        // Reformat converts both.
        std::vector<std::string> names;
        for (const std::string& output : edits.View(layer).outputs) {
            if (res.constants.count(output) > 0 || !holds_floats(output)) {
                continue;
            }
            for (int j = p + 1; j < count; ++j) {
                const LayerInfo& reader = edits.View(layers[j]);
                if (res.const_layer_names.count(reader.name) == 0 && LayerReadsBlob(reader, output) &&
                    RunsReduced(res, reader) != reduced) {
                    names.push_back(output);
                    // One such reader is enough to list the output, and stopping here keeps it
                    // from being listed twice; AdjustLayer finds the remaining readers itself.
                    break;
                }
            }
        }
        if (names.empty()) {
            continue;
        }
        auto reformat = CreateReformat(layer->name + Suffix(), reduced);
        AdjustLayer(layers, edits, res, reduced, *reformat, names, p, count);
        // Standing directly behind its producer, the Reformat comes before the readers that now
        // depend on it.
        new_layers.push_back(reformat);
    }
    edits.Commit(structure, new_layers);
    return Status();
}

static NetOptimizerRegister<NetOptimizerInsertReducedPrecisionReformat>
    g_net_optimizer_insert_reduced_precision_reformat(2);

}  // namespace optimizer
}  // namespace krni
