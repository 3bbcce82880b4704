/*
 * Builds, copies and moves records that borrow pixel buffers, so that copying or moving never
 * leaves a host's release callback on two records. Copies share the pixel pointer without the
 * callback, and moves carry it over. Release runs from the destructor and before an assignment
 * overwrites the fields. The create helpers all end in the one that fills an existing record.
 */
#include "sdk/foundation/image_data.h"

#include <opencv2/core/mat.hpp>

namespace vqailib {

int VQGetChanelsFromDataFormat(DataFormat f) {
    // VQ_FORMAT_BGR, 0x131, gives 3 here and 1 byte per channel below.
    return (static_cast<int>(f) >> 4) & 0xF;
}

int VQGetBytesPerChannelFromDataFormat(DataFormat f) {
    return (static_cast<int>(f) >> 8) & 0xF;
}

int VQGetBytesPerPixelFromDataFormat(DataFormat f) {
    return VQGetChanelsFromDataFormat(f) * VQGetBytesPerChannelFromDataFormat(f);
}

VQImageData::VQImageData(const VQImageData& other) : BaseData(other) {
    CopyFieldsFrom(other);
}

VQImageData& VQImageData::operator=(const VQImageData& other) {
    if (this != &other) {
        // The callback must run while the fields still describe the old pixels. Without the
        // self-assignment check it would release pixels the record goes on using.
        Release();
        BaseData::operator=(other);
        CopyFieldsFrom(other);
    }
    return *this;
}

VQImageData::VQImageData(VQImageData&& other) noexcept : BaseData(other) {
    CopyFieldsFrom(other);
    // CopyFieldsFrom clears the callback, so it can be taken over only after that call.
    release_callback = other.release_callback;
    other.release_callback = nullptr;
}

VQImageData& VQImageData::operator=(VQImageData&& other) noexcept {
    if (this != &other) {
        Release();
        BaseData::operator=(other);
        CopyFieldsFrom(other);
        release_callback = other.release_callback;
        other.release_callback = nullptr;
    }
    return *this;
}

VQImageData::~VQImageData() {
    Release();
}

void VQImageData::Release() {
    if (release_callback != nullptr) {
        release_callback(this);
        release_callback = nullptr;
    }
}

void VQImageData::CopyFieldsFrom(const VQImageData& other) {
    data = other.data;
    format = other.format;
    width = other.width;
    height = other.height;
    reserved0 = other.reserved0;
    stride = other.stride;
    reserved1 = other.reserved1;
    orientation = other.orientation;
    release_callback = nullptr;
    reserved2 = other.reserved2;
}

void VQImageDataCreate(VQImageData* record, void* data, DataFormat format, int width, int height, size_t stride) {
    if (record == nullptr) {
        return;
    }
    if (stride == 0) {
        // The product is formed in 64 bits to avoid int overflow; 1920 RGBA pixels give 7680
        // bytes.
        stride = static_cast<size_t>(static_cast<long long>(width) * VQGetBytesPerPixelFromDataFormat(format));
    }
    record->data = data;
    record->format = format;
    record->width = width;
    record->height = height;
    record->stride = static_cast<int32_t>(stride);
}

VQImageData VQImageDataCreate(void* data, DataFormat format, int width, int height, int stride) {
    VQImageData record;
    // A negative stride cast to size_t would become huge, so it is turned into 0, which selects
    // packed rows.
    VQImageDataCreate(&record, data, format, width, height, stride > 0 ? static_cast<size_t>(stride) : 0);
    return record;
}

VQImageData VQImageDataCreate(unsigned char* data, DataFormat format, int width, int height, int stride) {
    return VQImageDataCreate(static_cast<void*>(data), format, width, height, stride);
}

void VQImageDataCreateFromMat(VQImageData* record, const cv::Mat& mat, DataFormat format) {
    // The record takes no reference on the matrix, whose pixels must outlive its use. step[0] also
    // covers the gap between rows when mat is a region of a wider matrix.
    VQImageDataCreate(record, mat.data, format, mat.cols, mat.rows, mat.step[0]);
}

VQImageData VQImageDataCreateFromMat(const cv::Mat& mat, DataFormat format) {
    VQImageData record;
    VQImageDataCreateFromMat(&record, mat, format);
    return record;
}

}  // namespace vqailib
