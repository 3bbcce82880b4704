#ifndef KRN_CORE_DEFAULT_BLOB_CONVERTER_ACC_H_
#define KRN_CORE_DEFAULT_BLOB_CONVERTER_ACC_H_

#include "krn/core/blob_converter_acc.h"

namespace krni {

// The portable converter between a host blob in NCHW and a host mat: per-channel
// scale and bias, 8-bit packing with rounding, channel reversal, int8
// (de)quantisation, NV12/NV21 input and raw copies of the reserved test types.
// Synchronous; the command queue is ignored.
//
// Blob data types served: float (every mat type listed), quantised int8
// (through float), plain int8, half, bfloat16 and int64 (NCHW_FLOAT both
// ways, by value: halves rounded to the nearest, bfloat16 truncated, whole
// numbers truncated toward zero and held to the type's range), int32 (NC_INT32 both ways, NCHW_FLOAT to a mat) and raw copies of
// bfloat16 (RESERVED_BFP16_TEST) and int8 (RESERVED_INT8_TEST). A blob
// without elements converts nothing.
class DefaultBlobConverterAcc : public BlobConverterAcc {
public:
    explicit DefaultBlobConverterAcc(Blob* blob);
    ~DefaultBlobConverterAcc() override;

    Status ConvertToMat(Mat& image, MatConvertParam param, void* command_queue) override;
    // image must hold the blob's element count in its own type; its dims are
    // not consulted.
    Status ConvertToMatAsync(Mat& image, MatConvertParam param, void* command_queue) override;
    Status ConvertFromMat(Mat& image, MatConvertParam param, void* command_queue) override;
    Status ConvertFromMatAsync(Mat& image, MatConvertParam param, void* command_queue) override;
    // The raw copies; int32, plain int8, half, bfloat16 and int64 to
    // NCHW_FLOAT; float and quantised int8 to NCHW_FLOAT, the 8-bit images
    // and RESERVED_BFP16_TEST.
    bool ConvertsToMat(MatType mat_type) override;
    bool ConvertsFromMat(MatType mat_type) override;

private:
    // Converts the mat into N*C*HW floats in dst.
    Status ConvertFromMatFunc(Mat& image, float* dst, MatConvertParam& param, BlobDesc& desc, const DimsVector& dims,
                              int hw);
};

// Swap bytes 0 and 2 of hw three-byte pixels; src and dst may be the same.
void RGBChannelReverseNaive(unsigned char* src, unsigned char* dst, int channel, int hw);
// Swap bytes 0 and 2 of hw four-byte pixels; byte 3 is copied only when
// channel is 4. src and dst may be the same.
void RGBAChannelReverseNaive(unsigned char* src, unsigned char* dst, int channel, int hw);

}  // namespace krni

#endif  // KRN_CORE_DEFAULT_BLOB_CONVERTER_ACC_H_
