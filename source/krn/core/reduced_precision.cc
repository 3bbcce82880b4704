#include "krn/core/reduced_precision.h"

#include <memory>
#include <string>

#include "krn/core/abstract_device.h"
#include "krn/core/blob.h"
#include "krn/core/macro.h"
#include "krn/interpreter/net_structure.h"
#include "krn/utils/cpu_utils.h"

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
    if (!device || (reduced != DATA_TYPE_HALF && reduced != DATA_TYPE_BFP16)) {
        return false;
    }
    const std::shared_ptr<ImplementedPrecision> precision = device->GetImplementedPrecision(layer_type);
    if (!precision) {
        return false;
    }
    return reduced == DATA_TYPE_HALF ? precision->fp16_implemented : precision->bfp16_implemented;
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
