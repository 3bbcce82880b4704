#ifndef KRN_CORE_BLOB_CONVERTER_ACC_H_
#define KRN_CORE_BLOB_CONVERTER_ACC_H_

#include <map>
#include <memory>

#include "krn/core/blob.h"
#include "krn/core/common.h"
#include "krn/core/mat.h"
#include "krn/core/status.h"

namespace krni {

// A device's back end of blob <-> mat conversion, bound to one blob.
class BlobConverterAcc {
public:
    explicit BlobConverterAcc(Blob* blob) : blob_(blob) {}
    virtual ~BlobConverterAcc() = default;

    virtual Status ConvertToMat(Mat& image, MatConvertParam param, void* command_queue) = 0;
    virtual Status ConvertToMatAsync(Mat& image, MatConvertParam param, void* command_queue) = 0;
    virtual Status ConvertFromMat(Mat& image, MatConvertParam param, void* command_queue) = 0;
    virtual Status ConvertFromMatAsync(Mat& image, MatConvertParam param, void* command_queue) = 0;
    // Whether ConvertToMat has a routine that gives the bound blob's values,
    // by the data type and layout it holds, to a host mat of `mat_type`. The
    // network asks it of every output when the instance is made
    // (BlobManager::CheckHostMatsServeInputsAndOutputs).
    virtual bool ConvertsToMat(MatType mat_type) = 0;
    // Whether ConvertFromMat has a routine that fills the bound blob, by the
    // data type and layout it holds, from a host mat of `mat_type`. The
    // network asks it of every input when the instance is made.
    virtual bool ConvertsFromMat(MatType mat_type) = 0;

protected:
    Blob* blob_ = nullptr;
};

class BlobConverterAccCreater {
public:
    virtual ~BlobConverterAccCreater() = default;
    virtual std::shared_ptr<BlobConverterAcc> CreateBlobConverterAcc(Blob* blob) = 0;
};

// Process-wide registry of blob converter creators by device type, filled at
// load time and only read afterwards.
class BlobConverterManager {
public:
    static std::shared_ptr<BlobConverterManager>& Shared();

    // 0 when stored; 1 (logged) for a type already registered or an empty creator.
    int RegisterBlobConverterAccCreater(DeviceType type, std::shared_ptr<BlobConverterAccCreater> creater);
    // A new acceleration for the blob's device, or empty without a creator.
    std::shared_ptr<BlobConverterAcc> CreateBlobConverterAcc(Blob* blob);

private:
    std::map<DeviceType, std::shared_ptr<BlobConverterAccCreater>> creaters_;
};

// One file-scope object per device converter source file:
//     static TypeBlobConverterAccRegister<CpuBlobConverterAccCreater> g_register(DEVICE_NAIVE);
template <typename T>
class TypeBlobConverterAccRegister {
public:
    explicit TypeBlobConverterAccRegister(DeviceType type) {
        BlobConverterManager::Shared()->RegisterBlobConverterAccCreater(type, std::make_shared<T>());
    }
};

}  // namespace krni

#endif  // KRN_CORE_BLOB_CONVERTER_ACC_H_
