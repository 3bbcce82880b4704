/*
 * Supplies small helpers for ARM layer code: scratch memory, refusal messages, blob sizes, int8
 * scales and the extents of a packed blob. Failures come back as a Status and are logged at the
 * point where they arise. The weight zero-point check builds its message through the general
 * refusal, so both read alike. Nothing here keeps state between calls; the scratch memory belongs
 * to the context passed in.
 */
#include "krn/device/arm/acc/arm_acc_utils.h"

#include <algorithm>

#include "krn/core/blob_int8.h"
#include "krn/core/macro.h"
#include "krn/device/arm/arm_device.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"

namespace krni {

// *data is written on success and failure alike, and is null after a failure. A request for 0
// bytes is raised to 1, so a null result means failure and not an empty buffer.
Status ArmAccWorkspace(ArmContext* context, size_t bytes, int slot, void** data) {
    *data = context ? context->GetSharedWorkSpace(bytes > 0 ? bytes : 1, slot) : nullptr;
    if (!*data) {
        LOGE("Error: arm workspace allocation failed (%zu bytes, slot %d)\n", bytes, slot);
        return Status(KRNERR_INST_ERR, "arm workspace allocation failed");
    }
    return Status();
}

// For kind "Conv", layer "c1" and what "holds int8 weights of zero point 3", the message is "ARM
// Conv: layer c1 holds int8 weights of zero point 3, which no packed kernel does".
Status ArmKernelRefusal(const char* kind, const std::string& layer, const std::string& what) {
    const std::string message = std::string("ARM ") + kind + ": layer " + layer + " " + what +
                                ", which no packed kernel does";
    LOGE("%s\n", message.c_str());
    return Status(KRNERR_LAYER_ERR, message);
}

// Works from the blob's descriptor alone, through a temporary device object, so the blob's memory
// handle is not consulted.
int64_t ArmBlobBytes(Blob* blob) {
    ArmDevice device(DEVICE_ARM);
    BlobMemorySizeInfo info = device.Calculate(blob->GetBlobDesc());
    return GetBlobMemoryBytesSize(info);
}

// The pointer leads into the resource's own buffer, so it must not outlive that resource or be
// freed by the caller.
const float* ArmInt8Scales(Blob* blob, int* count) {
    auto* int8_blob = dynamic_cast<BlobInt8*>(blob);
    IntScaleResource* resource = int8_blob ? int8_blob->GetIntResource() : nullptr;
    *count = resource ? resource->scale_handle.GetDataCount() : 0;
    return resource && *count > 0 ? resource->scale_handle.data<float>() : nullptr;
}

Status ArmWeightZeroPointRefusal(const char* kind, const std::string& layer, const RawBuffer& zero_points,
                                 int channels) {
    // An int8 zero point takes one byte, so the byte size is the count. With 8 channels, 1 byte
    // gives one read and 16 bytes give eight; an empty buffer gives none and passes.
    const int count = zero_points.GetBytesSize();
    const int read = count == 1 ? 1 : std::min(count, channels);
    for (int c = 0; c < read; ++c) {
        const int zero = zero_points.data<int8_t>()[c];
        if (zero != 0) {
            return ArmKernelRefusal(kind, layer, "holds int8 weights of zero point " + std::to_string(zero));
        }
    }
    return Status();
}

// Dims {2, 5, 3, 4} give batch 2, channels 5, blocks (5 + 3) / 4 = 2 and plane 12, so count() is 2
// * 2 * 12 * 4 = 192 floats. Empty dims give 1 for all four fields and a count of 4.
ArmPackedShape::ArmPackedShape(const DimsVector& dims) {
    batch = dims.empty() ? 1 : dims[0];
    channels = dims.size() > 1 ? dims[1] : 1;
    blocks = (channels + 3) / 4;
    plane = 1;
    for (size_t i = 2; i < dims.size(); ++i) {
        plane *= dims[i];
    }
}

}  // namespace krni
