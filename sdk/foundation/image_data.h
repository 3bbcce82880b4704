#ifndef SDK_FOUNDATION_IMAGE_DATA_H_
#define SDK_FOUNDATION_IMAGE_DATA_H_

#include <cstddef>
#include <cstdint>

#include "sdk/foundation/base_data.h"
#include "sdk/foundation/device_orientation.h"

namespace cv {
class Mat;
}

namespace vqailib {

// Pixel formats: bits 4-7 hold the channel count, bits 8-11 the bytes per
// channel, bit 0 marks blue-first order. Only these five are converted.
enum DataFormat : int32_t {
    VQ_FORMAT_GRAY = 0x110,
    VQ_FORMAT_RGB = 0x130,
    VQ_FORMAT_BGR = 0x131,
    VQ_FORMAT_RGBA = 0x140,
    VQ_FORMAT_BGRA = 0x141,
};

// Decoding of any format value: (f >> 4) & 0xF, (f >> 8) & 0xF and their product.
int VQGetChanelsFromDataFormat(DataFormat f);
int VQGetBytesPerChannelFromDataFormat(DataFormat f);
int VQGetBytesPerPixelFromDataFormat(DataFormat f);

class VQImageData;
typedef void (*VQImageDataReleaseCallback)(VQImageData* image);

// A borrowed pixel buffer as hosts hand it in. The record owns nothing; when
// a release callback is set, destroying the record calls it once with the
// record (all fields intact) so the host can free its pixels. The field
// order is what hosts fill in, including three fields the library only
// initialises.
class VQImageData : public BaseData {
public:
    VQImageData() : BaseData(kImageDataTag) {}
    // A copy borrows the same pixels but gets no callback: the original keeps
    // the duty to release them, so the host's hook never runs twice.
    VQImageData(const VQImageData& other);
    // Assigning first runs this record's own callback (it gives up its
    // pixels), then copies as the copy constructor does.
    VQImageData& operator=(const VQImageData& other);
    // A move hands the callback over; the source keeps none.
    VQImageData(VQImageData&& other) noexcept;
    VQImageData& operator=(VQImageData&& other) noexcept;
    ~VQImageData() override;

    void* data = nullptr;  // first byte of the top row
    DataFormat format = VQ_FORMAT_RGBA;
    int32_t width = 0;
    int32_t height = 0;
    int32_t reserved0 = 4;
    int32_t stride = 0;  // bytes per row
    void* reserved1 = nullptr;
    DeviceOrientation orientation = VQ_ORIENTATION_UP;
    VQImageDataReleaseCallback release_callback = nullptr;
    void* reserved2 = nullptr;

private:
    void Release();
    void CopyFieldsFrom(const VQImageData& other);
};

// Fills data, format, size and stride of an existing record and leaves every
// other field as it was. Stride 0 means packed rows (width x bytes per
// pixel); the stride is stored as a 32-bit int. A null record is ignored.
void VQImageDataCreate(VQImageData* record, void* data, DataFormat format, int width, int height, size_t stride);

// A new record with the defaults, then these fields; a stride of 0 or less
// means packed rows. Nothing is checked or copied.
VQImageData VQImageDataCreate(void* data, DataFormat format, int width, int height, int stride);
VQImageData VQImageDataCreate(unsigned char* data, DataFormat format, int width, int height, int stride);

// A record over a matrix's pixels (borrowed): its columns, rows and row step.
// The format is taken as given, not checked against the matrix type.
VQImageData VQImageDataCreateFromMat(const cv::Mat& mat, DataFormat format);
void VQImageDataCreateFromMat(VQImageData* record, const cv::Mat& mat, DataFormat format);

}  // namespace vqailib

#endif  // SDK_FOUNDATION_IMAGE_DATA_H_
