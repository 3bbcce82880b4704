#ifndef KRN_CORE_MAT_CONVERTER_ACC_H_
#define KRN_CORE_MAT_CONVERTER_ACC_H_

#include <map>
#include <memory>
#include <vector>

#include "krn/core/common.h"
#include "krn/core/mat.h"
#include "krn/core/status.h"

namespace krni {

// A device's back end of the mat operations of MatUtils. MatUtils validates
// the mats and allocates the destination before calling it.
class MatConverterAcc {
public:
    virtual ~MatConverterAcc() = default;

    virtual Status Copy(Mat& src, Mat& dst, void* command_queue) = 0;
    virtual Status Resize(Mat& src, Mat& dst, ResizeParam param, void* command_queue) = 0;
    virtual Status Crop(Mat& src, Mat& dst, CropParam param, void* command_queue) = 0;
    virtual Status WarpAffine(Mat& src, Mat& dst, WarpAffineParam param, void* command_queue) = 0;
    virtual Status CvtColor(Mat& src, Mat& dst, ColorConversionType type, void* command_queue) = 0;
    virtual Status ResizeAndPaste(Mat& src, Mat& dst, ResizeParam param, PasteParam paste_param,
                                  void* command_queue) = 0;
    virtual Status ConcatMatWithBatch(std::vector<Mat>& src_vec, Mat& dst, void* command_queue) = 0;
    virtual Status CopyMakeBorder(Mat& src, Mat& dst, CopyMakeBorderParam param, void* command_queue) = 0;
};

class MatConverterAccCreater {
public:
    virtual ~MatConverterAccCreater() = default;
    virtual std::shared_ptr<MatConverterAcc> CreateMatConverterAcc() = 0;
};

// Process-wide registry of mat converter creators by device type, filled at
// load time and only read afterwards.
class MatConverterManager {
public:
    static std::shared_ptr<MatConverterManager>& Shared();

    // 0 when stored; 1 (logged) for a type already registered or an empty creator.
    int RegisterMatConverterAccCreater(DeviceType type, std::shared_ptr<MatConverterAccCreater> creater);
    // A new acceleration of the type, or empty without a creator.
    std::shared_ptr<MatConverterAcc> CreateMatConverterAcc(DeviceType type);

private:
    std::map<DeviceType, std::shared_ptr<MatConverterAccCreater>> creaters_;
};

// One file-scope object per device converter source file:
//     static TypeMatConverterAccRegister<CpuMatConverterAccCreater> g_register(DEVICE_NAIVE);
template <typename T>
class TypeMatConverterAccRegister {
public:
    explicit TypeMatConverterAccRegister(DeviceType type) {
        MatConverterManager::Shared()->RegisterMatConverterAccCreater(type, std::make_shared<T>());
    }
};

}  // namespace krni

#endif  // KRN_CORE_MAT_CONVERTER_ACC_H_
