#ifndef KRN_CORE_MAT_H_
#define KRN_CORE_MAT_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "krn/core/common.h"

namespace krni {

// An image or tensor crossing the engine boundary, dims (N, C, H, W). A mat
// either wraps the caller's memory or owns memory allocated through its
// device; copies share the data, and allocated data lives until the last copy
// is gone.
class Mat {
public:
    Mat() = default;
    // Allocates through the device of the type. Without a device, on an
    // allocation failure, with a negative dim or with more than INT_MAX bytes
    // the mat has no data: callers test GetData().
    Mat(DeviceType device_type, MatType mat_type, DimsVector dims);
    // Wraps data without copying or owning it.
    Mat(DeviceType device_type, MatType mat_type, DimsVector dims, void* data);
    // No dims and no data: a destination that an operation sizes and allocates.
    Mat(DeviceType device_type, MatType mat_type);
    ~Mat();

    Mat(const Mat&) = default;
    Mat& operator=(const Mat&) = default;

    DeviceType GetDeviceType() const { return device_type_; }
    MatType GetMatType() const { return mat_type_; }
    void* GetData() const { return data_; }
    DimsVector GetDims() const { return dims_; }
    // dims[index], or 0 outside the dims.
    int GetDim(int index) const;
    int GetBatch() const { return GetDim(0); }
    int GetChannel() const { return GetDim(1); }
    int GetHeight() const { return GetDim(2); }
    int GetWidth() const { return GetDim(3); }

private:
    DeviceType device_type_ = DEVICE_NAIVE;
    MatType mat_type_ = INVALID_MAT_TYPE;
    void* data_ = nullptr;
    DimsVector dims_;
    // Set only when the mat allocated its data; frees it through the device.
    std::shared_ptr<void> data_holder_;
};

// Mat to blob: blob = pixel * scale[c] + bias[c]; blob to mat: value =
// blob * scale[c] + bias[c]. reverse_channel swaps the first and third colour
// channels of 8-bit colour mats.
struct MatConvertParam {
    std::vector<float> scale = {1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<float> bias = {0.0f, 0.0f, 0.0f, 0.0f};
    bool reverse_channel = false;
};

enum InterpType : int {
    INTERP_NEAREST = 0,
    INTERP_BILINEAR = 1,
};

enum BorderType : int {
    BORDER_FILL_CONSTANT = 0,
};

// Unset scales (<= 0) are taken from the destination size.
struct ResizeParam {
    float scale_w = 0.0f;
    float scale_h = 0.0f;
    int type = INTERP_NEAREST;
};

// A non-positive width or height stands for the destination's size.
struct CropParam {
    int top_left_x = 0;
    int top_left_y = 0;
    int width = 0;
    int height = 0;
};

// transform maps source to destination: x' = a x + b y + c, y' = d x + e y + f.
struct WarpAffineParam {
    float transform[2][3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    int interp_type = INTERP_NEAREST;
    int border_type = BORDER_FILL_CONSTANT;
    float border_val = 0.0f;
};

// The destination is (H + top + bottom) x (W + left + right).
struct CopyMakeBorderParam {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    int border_type = BORDER_FILL_CONSTANT;
    float border_val = 0.0f;
};

// Position of a resized image inside the destination; no device supports the
// operation that takes it.
struct PasteParam {
    int32_t x = 0;
    int32_t y = 0;
};

enum ColorConversionType : int {
    CVT_NV12_TO_BGR = 0,
    CVT_NV12_TO_BGRA = 1,
    CVT_NV21_TO_BGR = 2,
    CVT_NV21_TO_BGRA = 3,
    CVT_BGR_TO_GRAY = 4,
    CVT_BGRA_TO_GRAY = 5,
    CVT_RGB_TO_GRAY = 6,
    CVT_RGBA_TO_GRAY = 7,
};

}  // namespace krni

#endif  // KRN_CORE_MAT_H_
