#ifndef KRN_CORE_BLOB_CONVERTER_H_
#define KRN_CORE_BLOB_CONVERTER_H_

#include <memory>

#include "krn/core/blob.h"
#include "krn/core/blob_converter_acc.h"
#include "krn/core/mat.h"
#include "krn/core/status.h"

namespace krni {

// Moves mats into and out of one blob through the converter of the blob's
// device, chosen once at construction. Must not outlive its blob. The Async
// forms may return while the device still works through command_queue.
class BlobConverter {
public:
    // A null blob, or a device without a converter, gets no acceleration: every
    // conversion then fails 0x3003.
    explicit BlobConverter(Blob* blob);

    Status ConvertToMat(Mat& image, MatConvertParam param, void* command_queue);
    Status ConvertToMatAsync(Mat& image, MatConvertParam param, void* command_queue);
    Status ConvertFromMat(Mat& image, MatConvertParam param, void* command_queue);
    Status ConvertFromMatAsync(Mat& image, MatConvertParam param, void* command_queue);

    // For the float, int32 and reserved mat types: lists shorter than the
    // channel count are widened to identity when they scale nothing, otherwise
    // refused. The channel count is the blob's to a mat, the image's from one.
    Status CheckScaleBiasInParam(Mat& image, MatConvertParam& param, bool convert_to_mat);
    // True when some scale is not 1 or some bias not 0 (NaN included).
    static bool NeedDoScaleBias(const MatConvertParam& param);

    // Refuses, with 0x1000 "mat size does not match the blob", a mat holding
    // fewer bytes than a conversion with the blob touches (the mat's byte size
    // by its type and dims); a larger mat is fine. Also fails with the mat's
    // own size error (negative dims, odd YUV sides, more than INT_MAX bytes).
    Status CheckMatSize(Mat& image);

private:
    // Checks the mat's size and the lists on param (completing them) and calls op of the acceleration.
    Status Run(Mat& image, MatConvertParam& param, bool convert_to_mat,
               Status (BlobConverterAcc::*op)(Mat&, MatConvertParam, void*), void* command_queue);

    Blob* blob_ = nullptr;
    std::shared_ptr<BlobConverterAcc> impl_;
};

// Whether a host mat of `mat_type` fills, by value, a network input the
// model declares `declared` but the instance holds as `held` (indices a
// Gather reads are held int32): an NCHW_FLOAT mat, the mat the declared
// type calls for, into an input declared other than int32 and held as int32.
bool FillsHeldInt32ByValue(MatType mat_type, DataType declared, DataType held);

// The NC_INT32 mat of `count` values of the NCHW_FLOAT host mat `floats`
// (which holds at least that many), of the dims: each value scaled and
// biased by its channel (dims[1]) as param says, then truncated toward zero
// and held to int32's range, NaN as 0. Fails with the list refusal of
// FitScaleBiasToChannels.
Status Int32MatOfValues(const Mat& floats, MatConvertParam param, const DimsVector& dims, std::shared_ptr<Mat>& ints);

// Makes scale and bias cover `channels` entries: short lists that scale
// nothing become `channels` ones and zeros; short lists that do scale fail
// 0x1000 "blob converter param is invalid!" (the log names mat_channel).
Status FitScaleBiasToChannels(MatConvertParam& param, int channels, int mat_channel);

}  // namespace krni

#endif  // KRN_CORE_BLOB_CONVERTER_H_
