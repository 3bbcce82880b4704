#ifndef KRN_UTILS_MAT_UTILS_H_
#define KRN_UTILS_MAT_UTILS_H_

#include <cstdint>
#include <vector>

#include "krn/core/mat.h"
#include "krn/core/status.h"

namespace krni {

// Image operations on mats. Each validates its mats, infers and allocates a
// destination that has no data, and hands the pixel work to the mat converter
// of the source's device (Copy: of the non-CPU side). A destination that
// already has data must have the right size. Stateless.
class MatUtils {
public:
    // Between devices when one side is a CPU device (NAIVE or ARM); equal dims.
    static Status Copy(Mat& src, Mat& dst, void* command_queue);
    // Positive scales give the destination size; otherwise the destination's
    // size gives the scales.
    static Status Resize(Mat& src, Mat& dst, ResizeParam param, void* command_queue);
    // A crop width or height below 1 takes the destination's size.
    static Status Crop(Mat& src, Mat& dst, CropParam param, void* command_queue);
    // An empty destination gets the source's dims.
    static Status WarpAffine(Mat& src, Mat& dst, WarpAffineParam param, void* command_queue);
    static Status CvtColor(Mat& src, Mat& dst, ColorConversionType type, void* command_queue);
    static Status ResizeAndPaste(Mat& src, Mat& dst, ResizeParam param, PasteParam paste_param, void* command_queue);
    static Status ConcatMatWithBatch(std::vector<Mat>& src_vec, Mat& dst, void* command_queue);
    // Bytes of the mat's data: N x H x W pixels of 3, 4 or 1 bytes for N8UC3,
    // N8UC4 and NGRAY (H x W being every dim after the second; missing dims
    // count 1), N x H x W x 3 / 2 for NNV12 and NNV21 (H and W even), and the
    // element count times 4 for NCHW_FLOAT and NC_INT32, 2 for the bfloat16 and
    // half test types, 1 for the int8 one. Fails 0x1000 for another type, odd
    // YUV sides, a negative dim or more than INT_MAX bytes.
    static Status GetMatByteSize(Mat& src, int& byte_size);
    // The same for a mat of that type and dims, without the INT_MAX limit.
    static Status GetMatByteSize(MatType mat_type, const DimsVector& dims, int64_t& byte_size);
    static Status CopyMakeBorder(Mat& src, Mat& dst, CopyMakeBorderParam param, void* command_queue);
};

// The first check of most operations: equal device and mat types when asked,
// and a source of positive width and height.
Status CheckMatPair(Mat& src, Mat& dst, bool check_device_type, bool check_mat_type);

}  // namespace krni

#endif  // KRN_UTILS_MAT_UTILS_H_
