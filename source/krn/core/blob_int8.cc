#include "krn/core/blob_int8.h"

#include <utility>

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

}  // namespace krni
