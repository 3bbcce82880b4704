#ifndef KRN_DEVICE_ARM_ARM_BLOB_CONVERTER_H_
#define KRN_DEVICE_ARM_ARM_BLOB_CONVERTER_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/blob_converter_acc.h"

namespace krni {

enum BlobConvertDirection : int {
    MAT_TO_BLOB = 0,
    BLOB_TO_MAT = 1,
};

// One conversion between a mat and blob data in the ARM layouts (NC4HW4 for
// float, bfloat16 and int32, NHWC4 for int8), batch by batch. plane_size is
// the product of dims[2..], padded_channels dims[1] rounded up to four; the
// tables are the merged int8 scales and biases of the call.
typedef Status (*ArmBlobConvertRoutine)(Mat& mat, char* blob_data, const MatConvertParam& param,
                                        const DimsVector& dims, int plane_size, int padded_channels,
                                        std::vector<float>& scale_table, std::vector<float>& bias_table);

// True when a scale is not exactly 1 or a bias not exactly 0 (NaN counts).
bool NeedDoScaleBias(const MatConvertParam& param);

// Blob <-> mat conversion on the ARM device through a process-wide table of
// routines keyed by (mat type, blob data type, direction), filled at load.
// NCHW float blobs go through a packed temporary; NCHW int32 blobs copy as
// they are to and from NC_INT32 mats and convert to NCHW_FLOAT mats with the
// scale and bias (other mats: 0x1000 "ArmBlobConverterAcc::GetBlobConvertFunc,
// convert type not support yet"). Synchronous: the command queue is ignored.
// One acc serves one
// thread at a time.
class ArmBlobConverterAcc : public BlobConverterAcc {
public:
    explicit ArmBlobConverterAcc(Blob* blob);
    ~ArmBlobConverterAcc() override;

    Status ConvertToMat(Mat& image, MatConvertParam param, void* command_queue) override;
    Status ConvertToMatAsync(Mat& image, MatConvertParam param, void* command_queue) override;
    Status ConvertFromMat(Mat& image, MatConvertParam param, void* command_queue) override;
    Status ConvertFromMatAsync(Mat& image, MatConvertParam param, void* command_queue) override;
    // By Convert's choice of routine: an int32 blob to NC_INT32 (by a
    // routine, when packed) and NCHW_FLOAT, an NCHW blob of another type than
    // float or bfloat16 to nothing, int8 only with its scales, any other by
    // its routine of the key.
    bool ConvertsToMat(MatType mat_type) override;
    bool ConvertsFromMat(MatType mat_type) override;

    // Stores the routine under its key (a later one replaces it); OK.
    static Status RegisterBlobConvertFunc(MatType mat_type, DataType data_type, BlobConvertDirection direction,
                                          ArmBlobConvertRoutine routine);
    // 0x1000 "ArmBlobConverterAcc::GetBlobConvertFunc, convert type not support yet" without a routine.
    static Status GetBlobConvertFunc(MatType mat_type, DataType data_type, BlobConvertDirection direction,
                                     ArmBlobConvertRoutine& routine);

private:
    // Both directions: the routine of the key over the blob's packed data.
    // Nothing to do for an empty blob; 0x1004 "input/output blob is null"
    // (to a mat) or "input/output blob_ is null" for a blob without memory,
    // 0x1004 "input/output mat is null" for a mat without data.
    Status Convert(Mat& image, const MatConvertParam& param, BlobConvertDirection direction);
    // Fills the merged int8 tables from the blob's scales; to_mat selects the direction.
    Status MergeInt8Tables(const MatConvertParam& param, int channels, int padded_channels, bool to_mat,
                           MatType mat_type);

    std::vector<float> int8_scale_table_;
    std::vector<float> int8_bias_table_;
    ArmBlobConvertRoutine convert_routine_ = nullptr;
};

class ArmBlobConverterAccCreater : public BlobConverterAccCreater {
public:
    std::shared_ptr<BlobConverterAcc> CreateBlobConverterAcc(Blob* blob) override;
};

// "<mat type>_<data type>_<direction>" in decimal, as "1_0_0".
std::string GetUniqueBlobConvertKey(MatType mat_type, DataType data_type, BlobConvertDirection direction);
std::map<std::string, ArmBlobConvertRoutine>& GetBlobConvertFuncMap();

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ARM_BLOB_CONVERTER_H_
