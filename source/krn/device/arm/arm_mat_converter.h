#ifndef KRN_DEVICE_ARM_ARM_MAT_CONVERTER_H_
#define KRN_DEVICE_ARM_ARM_MAT_CONVERTER_H_

#include <memory>
#include <vector>

#include "krn/core/mat.h"
#include "krn/core/mat_converter_acc.h"

namespace krni {

// Image operations on ARM mats (host bytes: N8UC3, N8UC4, NGRAY, NNV12,
// NNV21; Copy also NCHW_FLOAT) through the fixed-point kernels of
// arm_mat_util.h. The command queue is ignored. A failing operation writes
// nothing into the destination (the parameter check may have allocated it).
// Two-plane images must have even sizes; source and destination keep one
// mat type, and the destination must hold what is written.
class ArmMatConverterAcc : public MatConverterAcc {
public:
    ~ArmMatConverterAcc() override;

    // N x H x W x 3/2 bytes for two-plane mats, the dims' product otherwise
    // (four bytes each for NCHW_FLOAT).
    Status Copy(Mat& src, Mat& dst, void* command_queue) override;
    // To the destination's size (the param's scales are not read).
    Status Resize(Mat& src, Mat& dst, ResizeParam param, void* command_queue) override;
    // The rectangle must lie inside the source; two-plane: even values only.
    Status Crop(Mat& src, Mat& dst, CropParam param, void* command_queue) override;
    Status WarpAffine(Mat& src, Mat& dst, WarpAffineParam param, void* command_queue) override;
    // Batch by batch; the source must be of the conversion's source type.
    Status CvtColor(Mat& src, Mat& dst, ColorConversionType type, void* command_queue) override;
    Status ResizeAndPaste(Mat& src, Mat& dst, ResizeParam param, PasteParam paste_param, void* command_queue) override;
    Status ConcatMatWithBatch(std::vector<Mat>& src_vec, Mat& dst, void* command_queue) override;
    Status CopyMakeBorder(Mat& src, Mat& dst, CopyMakeBorderParam param, void* command_queue) override;
};

class ArmMatConverterAccCreater : public MatConverterAccCreater {
public:
    std::shared_ptr<MatConverterAcc> CreateMatConverterAcc() override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ARM_MAT_CONVERTER_H_
