#include "krn/core/blob_int8.h"

#include <utility>

#include "krn/interpreter/layer_param/int_scale_resource.h"

namespace krni {

BlobInt8::BlobInt8(BlobDesc desc) : Blob(std::move(desc)) {
    GetBlobDesc().data_type = DATA_TYPE_INT8;
}

BlobInt8::BlobInt8(BlobDesc desc, BlobHandle handle) : Blob(std::move(desc), handle) {
    GetBlobDesc().data_type = DATA_TYPE_INT8;
}

IntScaleResource* BlobInt8::GetIntResource() {
    return resource_;
}

void BlobInt8::SetIntResource(IntScaleResource* resource) {
    resource_ = resource;
}

std::string Int8ScalesRefusal(Blob* blob) {
    auto* int8_blob = dynamic_cast<BlobInt8*>(blob);
    IntScaleResource* resource = int8_blob ? int8_blob->GetIntResource() : nullptr;
    if (!int8_blob) {
        return "";
    }
    const std::string& name = blob->GetBlobDesc().name;
    if (!resource) {
        return "int8 blob " + name + " has no scales";
    }
    const DimsVector& dims = blob->GetBlobDesc().dims;
    const int64_t channels = dims.size() > 1 ? dims[1] : 1;
    const int64_t scales = resource->scale_handle.GetBytesSize() / static_cast<int64_t>(sizeof(float));
    const int64_t zero_points = resource->zero_point_handle.GetBytesSize();
    const int64_t needed = scales == 1 ? 1 : channels;
    if (scales < 1 || scales < needed || (zero_points > 0 && zero_points < needed)) {
        return "int8 blob " + name + " has " + std::to_string(scales) + " scales and " + std::to_string(zero_points) +
               " zero points for its " + std::to_string(channels) +
               " channels: one serves every channel, a longer list needs one per channel";
    }
    return "";
}

}  // namespace krni
