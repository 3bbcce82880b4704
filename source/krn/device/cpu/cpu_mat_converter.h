#ifndef KRN_DEVICE_CPU_CPU_MAT_CONVERTER_H_
#define KRN_DEVICE_CPU_CPU_MAT_CONVERTER_H_

#include <memory>
#include <vector>

#include "krn/core/mat.h"
#include "krn/core/mat_converter_acc.h"

namespace krni {

// Image operations on 8-bit host mats (N8UC3, N8UC4, NGRAY, NNV12, NNV21),
// bit-exact with the fixed-point kernels of cpu_mat_util.h. The command queue
// is ignored; on a failure the destination is not written.
class CpuMatConverterAcc : public MatConverterAcc {
public:
    ~CpuMatConverterAcc() override;

    Status Copy(Mat& src, Mat& dst, void* command_queue) override;
    // The destination's size rules; the scales of the param are not read.
    Status Resize(Mat& src, Mat& dst, ResizeParam param, void* command_queue) override;
    Status Crop(Mat& src, Mat& dst, CropParam param, void* command_queue) override;
    Status WarpAffine(Mat& src, Mat& dst, WarpAffineParam param, void* command_queue) override;
    Status CvtColor(Mat& src, Mat& dst, ColorConversionType type, void* command_queue) override;
    Status ResizeAndPaste(Mat& src, Mat& dst, ResizeParam param, PasteParam paste_param, void* command_queue) override;
    Status ConcatMatWithBatch(std::vector<Mat>& src_vec, Mat& dst, void* command_queue) override;
    Status CopyMakeBorder(Mat& src, Mat& dst, CopyMakeBorderParam param, void* command_queue) override;

    // Copies `rows` rows of `row_bytes` bytes between buffers of the given row strides.
    static void MatMemcpy2D(const void* src, void* dst, size_t row_bytes, int rows, size_t src_stride,
                            size_t dst_stride);
};

class CpuMatConverterAccCreater : public MatConverterAccCreater {
public:
    std::shared_ptr<MatConverterAcc> CreateMatConverterAcc() override;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_CPU_MAT_CONVERTER_H_
