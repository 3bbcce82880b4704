/*
 * Ties an int8 blob to its scale record and checks that the record covers the blob's channels.
 * Both constructors force the int8 data type, and the borrowed resource pointer stays null until
 * SetIntResource is called. Int8ScalesRefusal reads the record and, on request, spreads it into
 * one scale and one zero point per channel.
 */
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

std::string Int8ScalesRefusal(Blob* blob, Int8ChannelScales* channels) {
    auto* int8_blob = dynamic_cast<BlobInt8*>(blob);
    IntScaleResource* resource = int8_blob ? int8_blob->GetIntResource() : nullptr;
    if (!resource) {
        return "";
    }
    const DimsVector& dims = blob->GetBlobDesc().dims;
    const int64_t count = dims.size() > 1 ? dims[1] : 1;
    // Entry counts come from byte sizes: 12 bytes of floats are 3 scales, while a zero point takes
    // one byte.
    const int64_t scales = resource->scale_handle.GetBytesSize() / static_cast<int64_t>(sizeof(float));
    const int64_t zero_points = resource->zero_point_handle.GetBytesSize();
    const int64_t needed = scales == 1 ? 1 : count;
    // With 4 channels, 1 scale or 4 scales pass and 3 are refused. Beside 4 scales, 0, 1 or 4 zero
    // points pass and 2 are refused; beside a single scale their number does not matter.
    if (count < 0 || scales < 1 || scales < needed || (zero_points > 1 && zero_points < needed)) {
        return "int8 blob " + blob->GetBlobDesc().name + " has " + std::to_string(scales) + " scales and " +
               std::to_string(zero_points) + " zero points for its " + std::to_string(count) +
               " channels: one serves every channel, a longer list needs one per channel";
    }
    if (channels) {
        const float* scale = resource->scale_handle.data<float>();
        const int8_t* zero = resource->zero_point_handle.data<int8_t>();
        channels->scale.resize(static_cast<size_t>(count));
        channels->zero.assign(static_cast<size_t>(count), 0);
        for (int64_t c = 0; c < count; ++c) {
            channels->scale[c] = scale[scales == 1 ? 0 : c];
            if (zero_points > 0) {
                channels->zero[c] = zero[scales == 1 || zero_points == 1 ? 0 : c];
            }
        }
    }
    return "";
}

Status NoInt8ScaleRecord(const std::string& blob) {
    return Status(KRNERR_NULL_PARAM, "blob " + blob + " is int8, and the model holds no scales for it (a record " +
                                         blob + "_scale_data_)");
}

}  // namespace krni
