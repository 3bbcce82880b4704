/*
 * Writes values held in a layer's resource to output 0, either by repeating one element over the
 * whole blob or by copying a buffer. The inputs are not read, and the resource's byte size is
 * checked against the output before anything is written.
 */
#include "krn/device/cpu/acc/cpu_const_layer_acc.h"

#include <cstring>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/const_layer_param.h"
#include "krn/utils/blob_data_utils.h"

namespace krni {

Status CpuConstantOfShapeLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* resource = dynamic_cast<ConstantOfShapeLayerResource*>(resource_);
    if (!resource || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    const DimsVector& dims = outputs[0]->GetBlobDesc().dims;
    // Tested ahead of the value's size, so a {0} output succeeds whatever the value holds. Other
    // shapes without elements, such as {2, 0}, go on to the count check and are refused.
    if (dims == DimsVector{0}) {
        return Status();
    }
    // A fill element of another size would be written at the wrong stride.
    const int bytes = resource->value.GetBytesSize();
    if (bytes <= 0 || bytes != ElementBytes(outputs[0])) {
        return Status(KRNERR_PARAM_ERR, "ConstantOfShape value does not match the output data type");
    }
    const int64_t count = ElementCount(outputs[0]);
    if (dims.empty() || count <= 0 || !outputs[0]->GetHandle().base) {
        return Status(KRNERR_LAYER_ERR, "ConstantOfShape has invalid param or resource");
    }
    char* out         = BlobData<char>(outputs[0]);
    const char* value = resource->value.data<char>();
    // Copying bytes serves any element size without a switch on the type: with 4-byte elements,
    // element 3 starts at byte 12.
    for (int64_t i = 0; i < count; ++i) std::memcpy(out + i * bytes, value, bytes);
    return Status();
}

Status CpuConstLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* resource = dynamic_cast<ConstLayerResource*>(resource_);
    if (!resource || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    const int64_t bytes = ElementCount(outputs[0]) * ElementBytes(outputs[0]);
    // A negative size must stop here, as the cast to size_t below would make it huge. A longer
    // buffer is accepted and only its leading bytes are used: six 4-byte elements take 24.
    if (bytes < 0 || resource->constant.GetBytesSize() < bytes) {
        return Status(KRNERR_PARAM_ERR, "Const resource holds fewer values than the output");
    }
    if (bytes > 0) {
        std::memcpy(BlobData<char>(outputs[0]), resource->constant.data<char>(), static_cast<size_t>(bytes));
    }
    return Status();
}

REGISTER_CPU_ACC(CpuConstantOfShapeLayerAcc, LAYER_CONSTANT_OF_SHAPE);

}  // namespace krni
