/*
 * Decides which reduced float type a precision setting asks for, whether it can be served, and
 * what type each blob of a model holds. RequestedReducedType only names the wish; it consults
 * neither ProcessorComputes nor ImplementsReducedType, so a caller has to combine the three
 * answers. InferBlobDataTypes carries types through the layers in their stored order without
 * running them, and CheckReducedInputsServed uses ImplementsReducedType to turn an input a layer
 * cannot take into an error. Nothing is kept between calls except the cached answer about half
 * support.
 */
#include "krn/core/reduced_precision.h"

#include <memory>
#include <string>

#include "krn/core/abstract_device.h"
#include "krn/core/blob.h"
#include "krn/core/macro.h"
#include "krn/interpreter/net_resource.h"
#include "krn/interpreter/net_structure.h"
#include "krn/layer/base_layer.h"
#include "krn/layer/layer_creator.h"
#include "krn/utils/cpu_utils.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

DataType RequestedReducedType(DeviceType device_type, Precision precision) {
    switch (precision) {
        case PRECISION_AUTO:
        case PRECISION_NORMAL:
            return DATA_TYPE_HALF;
        case PRECISION_LOW:
            return device_type == DEVICE_ARM ? DATA_TYPE_BFP16 : DATA_TYPE_FLOAT;
        default:
            return DATA_TYPE_FLOAT;
    }
}

bool ProcessorComputes(DataType type) {
    static const bool half = CpuUtils::CpuSupportFp16();
    return type != DATA_TYPE_HALF || half;
}

bool ImplementsReducedType(AbstractDevice* device, LayerType layer_type, DataType reduced) {
    // Float also gives false here: the question covers just half and bfloat16, so false does not
    // mean that the layer cannot run.
    if (!device || (reduced != DATA_TYPE_HALF && reduced != DATA_TYPE_BFP16)) {
        return false;
    }
    const std::shared_ptr<ImplementedPrecision> precision = device->GetImplementedPrecision(layer_type);
    if (!precision) {
        return false;
    }
    return reduced == DATA_TYPE_HALF ? precision->fp16_implemented : precision->bfp16_implemented;
}

bool HoldsFloatValues(DataType type) {
    return type == DATA_TYPE_FLOAT || type == DATA_TYPE_HALF || type == DATA_TYPE_BFP16;
}

void HoldFloatValuesAsFloat(std::shared_ptr<RawBuffer>& constant) {
    if (!constant) {
        return;
    }
    const DataType type = constant->GetDataType();
    if (type != DATA_TYPE_HALF && type != DATA_TYPE_BFP16) {
        return;
    }
    // The count is in elements, so the byte size has to be scaled to the wider type: 6 half values
    // occupy 12 bytes and need 24 as float.
    const int count = constant->GetDataCount();
    auto widened = std::make_shared<RawBuffer>(count * static_cast<int>(sizeof(float)), constant->GetBufferDims());
    widened->SetDataType(DATA_TYPE_FLOAT);
    if (count > 0) {
        if (type == DATA_TYPE_HALF) {
            ConvertFromHalfToFloat(constant->data<void>(), widened->data<float>(), count);
        } else {
            ConvertFromBFP16ToFloat(constant->data<void>(), widened->data<float>(), count);
        }
    }
    // Replaces the caller's pointer only; another holder of the old buffer keeps the narrow
    // values.
    constant = widened;
}

std::map<std::string, DataType> InferBlobDataTypes(const NetStructure& structure, const NetResource& resource) {
    std::map<std::string, DataType> types;
    for (const auto& input : structure.input_shapes) {
        auto declared = structure.input_data_types.find(input.first);
        types[input.first] = declared == structure.input_data_types.end() ? DATA_TYPE_FLOAT : declared->second;
    }
    // Runs after the inputs, so a name found in both maps takes the stored data's type. Null
    // constants add no entry.
    for (const auto& constant : resource.constants) {
        if (constant.second) {
            types[constant.first] = constant.second->GetDataType();
        }
    }
    // The type steps only look constants up.
    auto* constants = const_cast<ConstantResource*>(&resource.constants);
    // A step sees just the types recorded so far, so a layer must come after the writers of what
    // it reads; a name not yet known counts as float. If one layer's step makes its output half,
    // that is recorded before the next layer's inputs are built, and the next step starts from
    // half.
    for (const auto& info : structure.layers) {
        if (!info || resource.const_layer_names.count(info->name) > 0) {
            continue;
        }
        std::unique_ptr<BaseLayer> layer(CreateLayer(info->type));
        if (!layer) {
            continue;
        }
        // Blobs of the known types, without memory; a later layer's step
        // retyping its inputs (a Gather its indices) changes none of these.
        std::vector<std::unique_ptr<Blob>> owned;
        // Makes a fresh Blob per mention, even for a name used twice. The owned list keeps them
        // alive for this layer, and the raw pointers survive its growth because only the
        // unique_ptrs move.
        auto blob_of = [&](const std::string& name) {
            BlobDesc desc;
            desc.name = name;
            auto known = types.find(name);
            desc.data_type = known == types.end() ? DATA_TYPE_FLOAT : known->second;
            owned.push_back(std::make_unique<Blob>(desc));
            return owned.back().get();
        };
        std::vector<Blob*> inputs;
        std::vector<Blob*> outputs;
        for (const std::string& name : info->inputs) {
            inputs.push_back(blob_of(name));
        }
        for (const std::string& name : info->outputs) {
            outputs.push_back(blob_of(name));
        }
        layer->SetLayerName(info->name);
        layer->SetConstantResource(constants);
        auto found = resource.layer_resources.find(info->name);
        LayerResource* layer_resource = found == resource.layer_resources.end() ? nullptr : found->second.get();
        layer->InferDataTypeAhead(inputs, outputs, info->param.get(), layer_resource);
        // The outputs were collected in the order of info->outputs, so one index serves both
        // lists.
        for (size_t i = 0; i < outputs.size(); ++i) {
            types[info->outputs[i]] = outputs[i]->GetBlobDesc().data_type;
        }
    }
    return types;
}

Status CheckReducedInputsServed(AbstractDevice* device, const LayerInfo& layer, const std::vector<Blob*>& inputs) {
    if (!device || device->GetDeviceType() != DEVICE_ARM || layer.type == LAYER_REFORMAT) {
        return Status();
    }
    for (Blob* blob : inputs) {
        const DataType type = blob->GetBlobDesc().data_type;
        // Constants are loaded by the acceleration in the type of its data.
        if ((type != DATA_TYPE_HALF && type != DATA_TYPE_BFP16) || blob->IsConstant() ||
            ImplementsReducedType(device, layer.type, type)) {
            continue;
        }
        const std::string kind = type == DATA_TYPE_HALF ? "half" : "bfloat16";
        LOGE("layer %s (%s) has no %s kernel on the ARM device\n", layer.name.c_str(), layer.type_str.c_str(),
             kind.c_str());
        return Status(KRNERR_LAYER_ERR,
                      "layer " + layer.name + " (" + layer.type_str + ") has no " + kind + " kernel on the ARM device");
    }
    return Status();
}

}  // namespace krni
