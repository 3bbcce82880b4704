/*
 * Converts image and tensor mats to and from packed blobs with one routine per combination of mat
 * type, blob data type and direction, and registers those routines while statics are initialised.
 * ArmBlobConverterAcc looks a routine up and calls it with the blob pointer, dims, plane size,
 * channel count rounded up to four and two int8 tables; the signature is common, so several
 * routines ignore some arguments. Int8 blobs use the tables exactly as they arrive, so they must
 * be merged before the call. YUV frames become BGR first and then follow the three-byte path,
 * while tensors go through PackC4 and UnpackC4.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "krn/core/macro.h"
#include "krn/device/arm/acc/compute/compute.h"
#include "krn/device/arm/arm_blob_converter.h"
#include "krn/device/arm/arm_util.h"
#include "krn/utils/data_format_converter.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/naive_compute/float2int8.h"

// The routines of the ARM blob converter, one per (mat type, blob data type,
// direction). The 8-bit image routines see four lanes per pixel (blobs of at
// most four channels); the tensor routines pack and unpack whole NC4HW4 or
// NHWC4 batches and leave pad lanes 0.

namespace krni {

namespace {

typedef uint8_t u8;

// The image routines return this before they write a lane or a byte, so a refusal leaves their
// destination as it was.
Status InvalidParam() {
    return Status(KRNERR_PARAM_ERR, "blob converter param is invalid!");
}

// What an 8-bit image routine relies on before it writes: at most four
// channels (batch n sits at n x plane x 4 lanes) and `used` scale and bias
// entries in the lists it reads.
Status CheckImageRoutine(const DimsVector& dims, const std::vector<float>& scale, const std::vector<float>& bias,
                         size_t used) {
    // Five channels would be padded to eight lanes per pixel, and the fixed offset of n x plane x
    // 4 would then point into the wrong batch, so such blobs are refused. Longer lists than `used`
    // pass, which lets the int8 tables, sized to the padded channel count, serve routines that
    // read one or three entries.
    if (DimsFunctionUtils::GetDim(dims, 1) > 4 || scale.size() < used || bias.size() < used) {
        return InvalidParam();
    }
    return Status();
}

// Turns a scaled float into the element type of the blob, so one loop serves all three types. The
// general template has no body, so a new blob type needs its own specialisation before the
// routines can be built for it.
template <typename T>
T ToLane(float v);
template <>
float ToLane<float>(float v) {
    return v;
}
template <>
int8_t ToLane<int8_t>(float v) {
    return float2int8(v);
}
// Scale and bias are applied in float and just the finished value is narrowed here, so the product
// and sum lose nothing to bfloat16 before this step.
template <>
bfp16_struct ToLane<bfp16_struct>(float v) {
    return bfp16_struct(v);
}

// Four views of the same 16 bytes. A reinterpret_cast between them keeps the bits and changes only
// how many lanes they are read as, while arithmetic on them works lane by lane.
typedef uint8_t Byte16 __attribute__((vector_size(16)));
typedef uint16_t Word8 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef float Lanes4 __attribute__((vector_size(16)));

// The four bytes at src as float lanes, widened through 16 and 32 bits by
// interleaving with zeros (an exact conversion).
inline Lanes4 PixelLanes(const u8* src) {
    // Copying through memcpy puts no alignment demand on src, which may point at any byte of an
    // image.
    int32_t pixel;
    std::memcpy(&pixel, src, sizeof(pixel));
    // Built as a vector, not stored through memory: a narrow store read back
    // wide stalls the load.
    const Int4 packed = {pixel, 0, 0, 0};
    const Byte16 bytes = reinterpret_cast<Byte16>(packed);
    const Byte16 zero = {};
    // Indices 0 to 15 pick from the first vector and 16 upwards from the zeros. Each pixel byte
    // thus gets a zero as its high byte: on a little-endian target 200 becomes the pair 200, 0,
    // which reads as the 16-bit value 200.
    const Word8 words = reinterpret_cast<Word8>(
        __builtin_shufflevector(bytes, zero, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
    const Word8 no_words = {};
    // The same step from 16 to 32 bits. Just the first four words are used, and these hold the
    // four bytes of the pixel; the values are at most 255, so reading them as signed integers
    // changes nothing.
    const Int4 ints = reinterpret_cast<Int4>(__builtin_shufflevector(words, no_words, 0, 8, 1, 9, 2, 10, 3, 11));
    return __builtin_convertvector(ints, Lanes4);
}

// Four-byte pixels into float lanes, a pixel a vector: the products and sums
// of the lane-by-lane form, with a zero scale and bias making the absent
// alpha lane +0.
void FourBytePixelsToFloat(const u8* src, float* dst, int plane, const float* s, const float* b, bool reverse,
                           bool alpha) {
    // Four floats are read from each list even when the alpha lane is dropped, so the caller must
    // have checked for four entries and not three.
    Lanes4 scale, bias;
    std::memcpy(&scale, s, sizeof(scale));
    std::memcpy(&bias, b, sizeof(bias));
    if (!alpha) {
        scale[3] = 0.0f;
        bias[3] = 0.0f;
    }
    for (int p = 0; p < plane; ++p, src += 4, dst += 4) {
        Lanes4 lanes = PixelLanes(src);
        // The swap of lanes 0 and 2 comes before the scaling, so scale and bias entries belong to
        // blob channels and not to byte positions in the pixel. The scalar loop in PixelsToBlob
        // pairs them the same way, and both must change together.
        if (reverse) lanes = __builtin_shufflevector(lanes, lanes, 2, 1, 0, 3);
        lanes = lanes * scale + bias;
        std::memcpy(dst, &lanes, sizeof(lanes));
    }
}

// Routines 1-4 (and 7-10 through the BGR temporary): interleaved pixels of
// kBytes bytes into four lanes.
template <typename T, int kBytes>
Status PixelsToBlob(const u8* pixels, char* blob, const MatConvertParam& param, const DimsVector& dims, int plane,
                    const std::vector<float>& scale, const std::vector<float>& bias) {
    // Four-byte pixels need four scale and bias entries even for a three-channel blob, because the
    // vector path loads all four before it clears the last.
    RETURN_ON_NEQ(CheckImageRoutine(dims, scale, bias, kBytes == 4 ? 4 : 3), KRN_OK);
    const int batch = DimsFunctionUtils::GetDim(dims, 0);
    // A three-channel blob has no fourth channel, so its last lane is a pad lane and must be 0
    // whatever the image holds in its fourth byte.
    const bool alpha = kBytes == 4 && DimsFunctionUtils::GetDim(dims, 1) != 3;
    const float* s = scale.data();
    const float* b = bias.data();
    // Reversing swaps the outer channels with one index: with first = 2, lane 0 reads byte 2 and
    // lane 2 reads byte 2 - 2 = 0. With first = 0 both stay in place, and lane 1 reads byte 1
    // either way.
    const int first = param.reverse_channel ? 2 : 0;
    for (int n = 0; n < batch; ++n) {
        // The cast on n comes first so that the whole offset is computed in size_t and not in int.
        // Source batches are plane x kBytes bytes apart, blob batches plane x 4 elements.
        const u8* src = pixels + static_cast<size_t>(n) * plane * kBytes;
        T* dst = reinterpret_cast<T*>(blob) + static_cast<size_t>(n) * plane * 4;
        // The test is made at compile time because FourBytePixelsToFloat takes a float
        // destination; for other blob types the call would not compile. The continue skips the
        // scalar loop, which would otherwise write the same batch again.
        if constexpr (std::is_same<T, float>::value && kBytes == 4) {
            FourBytePixelsToFloat(src, dst, plane, s, b, param.reverse_channel, alpha);
            continue;
        }
        for (int p = 0; p < plane; ++p, src += kBytes, dst += 4) {
            dst[0] = ToLane<T>(src[first] * s[0] + b[0]);
            dst[1] = ToLane<T>(src[1] * s[1] + b[1]);
            dst[2] = ToLane<T>(src[2 - first] * s[2] + b[2]);
            // The index kBytes - 1 keeps the expression inside the pixel for three-byte images
            // too, where alpha is false and the lane is set to 0.
            dst[3] = alpha ? ToLane<T>(src[kBytes - 1] * s[3] + b[3]) : T(0);
        }
    }
    return Status();
}

// One-byte elements mean an int8 blob, whose merged table already combines the caller's scale with
// the blob's own; float and bfloat16 take the caller's list directly. The result is a reference
// into one of the arguments, so it is valid only as long as they are.
template <typename T>
const std::vector<float>& Scales(const MatConvertParam& param, const std::vector<float>& table) {
    return sizeof(T) == 1 ? table : param.scale;
}
template <typename T>
const std::vector<float>& Biases(const MatConvertParam& param, const std::vector<float>& table) {
    return sizeof(T) == 1 ? table : param.bias;
}

// Binds the common routine signature to PixelsToBlob, which takes plain pixel bytes so that
// YUVToBlob can hand it a temporary instead of a mat.
template <typename T, int kBytes>
Status ImageToBlob(Mat& mat, char* blob, const MatConvertParam& param, const DimsVector& dims, int plane, int,
                   std::vector<float>& st, std::vector<float>& bt) {
    return PixelsToBlob<T, kBytes>(static_cast<const u8*>(mat.GetData()), blob, param, dims, plane,
                                   Scales<T>(param, st), Biases<T>(param, bt));
}

template <typename T>
Status GrayToBlob(Mat& mat, char* blob, const MatConvertParam& param, const DimsVector& dims, int plane, int,
                  std::vector<float>& st, std::vector<float>& bt) {
    const std::vector<float>& scale = Scales<T>(param, st);
    const std::vector<float>& bias = Biases<T>(param, bt);
    RETURN_ON_NEQ(CheckImageRoutine(dims, scale, bias, 1), KRN_OK);
    const int batch = DimsFunctionUtils::GetDim(dims, 0);
    const u8* src = static_cast<const u8*>(mat.GetData());
    T* dst = reinterpret_cast<T*>(blob);
    // Only lane 0 of each pixel is written below, so the other three have to be cleared first; the
    // blob memory may still hold an earlier conversion.
    std::fill(dst, dst + 4 * static_cast<size_t>(batch) * plane, T(0));
    // One loop covers all batches because both sides are contiguous: gray value i goes to element
    // i x 4, so with a plane of 6 the first pixel of batch 1 is i = 6 and lands at element 24.
    for (size_t i = 0; i < static_cast<size_t>(batch) * plane; ++i) {
        dst[i * 4] = ToLane<T>(src[i] * scale[0] + bias[0]);
    }
    return Status();
}

template <typename T, bool kNV12>
Status YUVToBlob(Mat& mat, char* blob, const MatConvertParam& param, const DimsVector& dims, int plane, int,
                 std::vector<float>& st, std::vector<float>& bt) {
    // PixelsToBlob makes this check again, but here it stops a refused call before the temporary
    // is allocated and the frames are decoded.
    RETURN_ON_NEQ(CheckImageRoutine(dims, Scales<T>(param, st), Biases<T>(param, bt), 3), KRN_OK);
    const int batch = DimsFunctionUtils::GetDim(dims, 0);
    const int h = DimsFunctionUtils::GetDim(dims, 2);
    const int w = DimsFunctionUtils::GetDim(dims, 3);
    // Chroma comes in 2 x 2 blocks.
    if (h % 2 != 0 || w % 2 != 0 || static_cast<int64_t>(h) * w != plane) {
        // The size comparison also refuses blobs with further dimensions behind the width, since
        // their plane size is larger than h x w and the frame offsets below would not fit.
        return InvalidParam();
    }
    std::vector<u8> bgr(static_cast<size_t>(batch) * plane * 3);
    const u8* yuv = static_cast<const u8*>(mat.GetData());
    // A frame takes one and a half bytes per pixel: for 4 x 2 pixels that is 8 luma and 4 chroma
    // bytes, so frame 1 starts at byte 12 of the mat and at byte 24 of the BGR buffer. The even
    // sides checked above make the division by two exact.
    for (int n = 0; n < batch; ++n) {
        (kNV12 ? NV12ToBGR : NV21ToBGR)(yuv + static_cast<size_t>(n) * plane * 3 / 2,
                                        bgr.data() + static_cast<size_t>(n) * plane * 3, h, w);
    }
    // The temporary is in BGR order, so reverse_channel acts here as it does for a three-byte
    // image and yields RGB lanes.
    return PixelsToBlob<T, 3>(bgr.data(), blob, param, dims, plane, Scales<T>(param, st), Biases<T>(param, bt));
}

// Routines 18-21: four lanes into interleaved pixels; the fourth byte is
// written only from a 4-channel blob.
template <typename T, int kBytes>
Status BlobToImage(Mat& mat, char* blob, const MatConvertParam& param, const DimsVector& dims, int plane, int,
                   std::vector<float>& st, std::vector<float>& bt) {
    const std::vector<float>& scale = Scales<T>(param, st);
    const std::vector<float>& bias = Biases<T>(param, bt);
    RETURN_ON_NEQ(CheckImageRoutine(dims, scale, bias, kBytes == 4 ? 4 : 3), KRN_OK);
    const int batch = DimsFunctionUtils::GetDim(dims, 0);
    // Blobs with fewer than four channels carry only padding in the last lane, which must not
    // reach the image as an alpha value.
    const bool alpha = kBytes == 4 && DimsFunctionUtils::GetDim(dims, 1) == 4;
    const float* s = scale.data();
    const float* b = bias.data();
    const int first = param.reverse_channel ? 2 : 0;
    const T* src = reinterpret_cast<const T*>(blob);
    u8* dst = static_cast<u8*>(mat.GetData());
    for (size_t i = 0; i < static_cast<size_t>(batch) * plane; ++i, src += 4, dst += kBytes) {
        // The inverse of the mapping in PixelsToBlob: the lane fixes the scale and bias entry, and
        // only the byte position moves when channels are reversed.
        dst[first] = float2uint8(src[0] * s[0] + b[0]);
        dst[1] = float2uint8(src[1] * s[1] + b[1]);
        dst[2 - first] = float2uint8(src[2] * s[2] + b[2]);
        if (alpha) {
            dst[3] = float2uint8(src[3] * s[3] + b[3]);
        }
    }
    return Status();
}

// Routine 11: value x scale / s + bias / s per channel (the merged tables), pad bytes 0.
Status FloatToInt8Blob(Mat& mat, char* blob, const MatConvertParam&, const DimsVector& dims, int plane, int padded,
                       std::vector<float>& st, std::vector<float>& bt) {
    const int batch = DimsFunctionUtils::GetDim(dims, 0);
    const int channel = DimsFunctionUtils::GetDim(dims, 1);
    const float* src = static_cast<const float*>(mat.GetData());
    int8_t* dst = reinterpret_cast<int8_t*>(blob);
    // The loops below write just the real channels. With 5 channels padded to 8, bytes 5 to 7 of
    // each pixel get their 0 here.
    std::memset(dst, 0, static_cast<size_t>(batch) * plane * padded);
    for (int n = 0; n < batch; ++n) {
        const float* planes = src + static_cast<size_t>(n) * channel * plane;
        int8_t* pixels = dst + static_cast<size_t>(n) * padded * plane;
        for (int p = 0; p < plane; ++p) {
            for (int c = 0; c < channel; ++c) {
                // Goes from planes to interleaved pixels. With a plane of 6 and 4 padded channels,
                // channel 1 of pixel 2 is read from element 1 x 6 + 2 = 8 and written to 2 x 4 + 1
                // = 9.
                pixels[static_cast<size_t>(p) * padded + c] =
                    float2int8(planes[static_cast<size_t>(c) * plane + p] * st[c] + bt[c]);
            }
        }
    }
    return Status();
}

// Routines 12-16: pack each batch, then scale and bias in place when asked.
template <typename Tmat, typename Tblob, bool kScaled>
Status TensorToBlob(Mat& mat, char* blob, const MatConvertParam& param, const DimsVector& dims, int plane,
                    int padded, std::vector<float>&, std::vector<float>&) {
    const int batch = DimsFunctionUtils::GetDim(dims, 0);
    const int channel = DimsFunctionUtils::GetDim(dims, 1);
    const Tmat* src = static_cast<const Tmat*>(mat.GetData());
    Tblob* dst = reinterpret_cast<Tblob*>(blob);
    const bool scaled = NeedDoScaleBias(param);
    for (int n = 0; n < batch; ++n) {
        // The two sides step by different amounts per batch: the blob by the padded channel count,
        // the mat by the real one. With 3 channels and a plane of 10 that is 40 against 30
        // elements.
        Tblob* packed = dst + static_cast<size_t>(n) * padded * plane;
        PackC4(packed, src + static_cast<size_t>(n) * channel * plane, plane, channel);
        // Scaling runs on the packed data, hence in the blob's type: half floats are already
        // widened to float by then, and bfloat16 blobs are scaled as bfloat16. For int32 the
        // branch is discarded at compile time, so a scale in the parameters has no effect there.
        if constexpr (kScaled) {
            if (scaled) {
                ScaleBias(packed, channel, plane, param.scale.data(), param.bias.data());
            }
        }
    }
    return Status();
}

// Reorders raw int8 values without any scale, so this direction does not need the merged tables
// and Convert does not build them for it.
Status Int8TestToBlob(Mat& mat, char* blob, const MatConvertParam&, const DimsVector& dims, int plane, int,
                      std::vector<float>&, std::vector<float>&) {
    return DataFormatConverter::ConvertFromNCHWToNHWC4Int8(static_cast<signed char*>(mat.GetData()),
                                                           reinterpret_cast<signed char*>(blob),
                                                           DimsFunctionUtils::GetDim(dims, 0),
                                                           DimsFunctionUtils::GetDim(dims, 1), plane);
}

// Routine 22.
Status Int8BlobToFloat(Mat& mat, char* blob, const MatConvertParam&, const DimsVector& dims, int plane, int padded,
                       std::vector<float>& st, std::vector<float>& bt) {
    const int batch = DimsFunctionUtils::GetDim(dims, 0);
    const int channel = DimsFunctionUtils::GetDim(dims, 1);
    for (int n = 0; n < batch; ++n) {
        // The tables already contain the blob's scale and zero point together with the caller's
        // scale and bias, so one multiplication and one addition per value complete the
        // conversion.
        UnpackAndDequant(static_cast<float*>(mat.GetData()) + static_cast<size_t>(n) * channel * plane,
                         reinterpret_cast<const int8_t*>(blob) + static_cast<size_t>(n) * padded * plane, plane,
                         channel, st.data(), bt.data());
    }
    return Status();
}

// Routines 23-26: per batch, scale and bias into a temporary when asked (the
// blob is never changed), then the plane copy: one block when the layouts
// coincide.
template <typename Tblob, typename Tmat, bool kScaled>
Status BlobToTensor(Mat& mat, char* blob, const MatConvertParam& param, const DimsVector& dims, int plane,
                    int padded, std::vector<float>&, std::vector<float>&) {
    const int batch = DimsFunctionUtils::GetDim(dims, 0);
    const int channel = DimsFunctionUtils::GetDim(dims, 1);
    const bool scaled = kScaled && NeedDoScaleBias(param);
    // Room for one batch, overwritten by each batch in turn, and left empty when no scaling is
    // asked for.
    std::vector<Tblob> scratch(scaled ? static_cast<size_t>(padded) * plane : 0);
    Tmat* dst = static_cast<Tmat*>(mat.GetData());
    for (int n = 0; n < batch; ++n) {
        Tblob* packed = reinterpret_cast<Tblob*>(blob) + static_cast<size_t>(n) * padded * plane;
        if constexpr (kScaled) {
            if (scaled) {
                ScaleBias(packed, channel, plane, param.scale.data(), param.bias.data(), scratch.data());
                // From here on the batch is read from the scaled copy; without scaling, packed
                // keeps pointing into the blob.
                packed = scratch.data();
            }
        }
        Tmat* planes = dst + static_cast<size_t>(n) * channel * plane;
        // With a single pixel per plane, channel c sits at element c in both layouts, so 8
        // channels are the same 8 consecutive values. The size test keeps a bfloat16 blob going to
        // a float mat out of this branch, because there each value has to be widened.
        if (sizeof(Tblob) == sizeof(Tmat) && channel % 4 == 0 && plane == 1) {
            std::memcpy(planes, packed, sizeof(Tmat) * channel);
        } else {
            UnpackC4(planes, packed, plane, channel);
        }
    }
    return Status();
}

// The raw counterpart of Int8TestToBlob: values are reordered and not dequantised, and the tables
// passed in are ignored.
Status BlobToInt8Test(Mat& mat, char* blob, const MatConvertParam&, const DimsVector& dims, int plane, int,
                      std::vector<float>&, std::vector<float>&) {
    return DataFormatConverter::ConvertFromNHWC4ToNCHWInt8(reinterpret_cast<signed char*>(blob),
                                                           static_cast<signed char*>(mat.GetData()),
                                                           DimsFunctionUtils::GetDim(dims, 0),
                                                           DimsFunctionUtils::GetDim(dims, 1), plane);
}

// The creator first, then the routines in table order.
struct ArmBlobConverterRegister {
    ArmBlobConverterRegister() {
        // Template arguments follow the direction of the data: TensorToBlob names the mat type
        // first, BlobToTensor the blob type first. Gray, NV12, NV21 and half-float mats have rows
        // into the blob only, so reading a blob into one of them is refused at lookup.
        const struct {
            MatType mat_type;
            DataType data_type;
            BlobConvertDirection direction;
            ArmBlobConvertRoutine routine;
        } table[] = {
            {N8UC4, DATA_TYPE_INT8, MAT_TO_BLOB, ImageToBlob<int8_t, 4>},
            {N8UC4, DATA_TYPE_FLOAT, MAT_TO_BLOB, ImageToBlob<float, 4>},
            {N8UC3, DATA_TYPE_INT8, MAT_TO_BLOB, ImageToBlob<int8_t, 3>},
            {N8UC3, DATA_TYPE_FLOAT, MAT_TO_BLOB, ImageToBlob<float, 3>},
            {NGRAY, DATA_TYPE_INT8, MAT_TO_BLOB, GrayToBlob<int8_t>},
            {NGRAY, DATA_TYPE_FLOAT, MAT_TO_BLOB, GrayToBlob<float>},
            {NNV12, DATA_TYPE_INT8, MAT_TO_BLOB, YUVToBlob<int8_t, true>},
            {NNV12, DATA_TYPE_FLOAT, MAT_TO_BLOB, YUVToBlob<float, true>},
            {NNV21, DATA_TYPE_INT8, MAT_TO_BLOB, YUVToBlob<int8_t, false>},
            {NNV21, DATA_TYPE_FLOAT, MAT_TO_BLOB, YUVToBlob<float, false>},
            // Frames into the bfloat16 blobs of low precision: as into float, narrowed.
            {N8UC4, DATA_TYPE_BFP16, MAT_TO_BLOB, ImageToBlob<bfp16_struct, 4>},
            {N8UC3, DATA_TYPE_BFP16, MAT_TO_BLOB, ImageToBlob<bfp16_struct, 3>},
            {NGRAY, DATA_TYPE_BFP16, MAT_TO_BLOB, GrayToBlob<bfp16_struct>},
            {NNV12, DATA_TYPE_BFP16, MAT_TO_BLOB, YUVToBlob<bfp16_struct, true>},
            {NNV21, DATA_TYPE_BFP16, MAT_TO_BLOB, YUVToBlob<bfp16_struct, false>},
            {NCHW_FLOAT, DATA_TYPE_INT8, MAT_TO_BLOB, FloatToInt8Blob},
            {NCHW_FLOAT, DATA_TYPE_FLOAT, MAT_TO_BLOB, TensorToBlob<float, float, true>},
            {NC_INT32, DATA_TYPE_INT32, MAT_TO_BLOB, TensorToBlob<int32_t, int32_t, false>},
            {NCHW_FLOAT, DATA_TYPE_BFP16, MAT_TO_BLOB, TensorToBlob<float, bfp16_struct, true>},
            {RESERVED_BFP16_TEST, DATA_TYPE_BFP16, MAT_TO_BLOB, TensorToBlob<bfp16_struct, bfp16_struct, true>},
            {RESERVED_FP16_TEST, DATA_TYPE_FLOAT, MAT_TO_BLOB, TensorToBlob<half_float::half, float, true>},
            {RESERVED_INT8_TEST, DATA_TYPE_INT8, MAT_TO_BLOB, Int8TestToBlob},
            {N8UC4, DATA_TYPE_INT8, BLOB_TO_MAT, BlobToImage<int8_t, 4>},
            {N8UC4, DATA_TYPE_FLOAT, BLOB_TO_MAT, BlobToImage<float, 4>},
            {N8UC3, DATA_TYPE_INT8, BLOB_TO_MAT, BlobToImage<int8_t, 3>},
            {N8UC3, DATA_TYPE_FLOAT, BLOB_TO_MAT, BlobToImage<float, 3>},
            {N8UC4, DATA_TYPE_BFP16, BLOB_TO_MAT, BlobToImage<bfp16_struct, 4>},
            {N8UC3, DATA_TYPE_BFP16, BLOB_TO_MAT, BlobToImage<bfp16_struct, 3>},
            {NCHW_FLOAT, DATA_TYPE_INT8, BLOB_TO_MAT, Int8BlobToFloat},
            {NCHW_FLOAT, DATA_TYPE_FLOAT, BLOB_TO_MAT, BlobToTensor<float, float, true>},
            {NCHW_FLOAT, DATA_TYPE_BFP16, BLOB_TO_MAT, BlobToTensor<bfp16_struct, float, true>},
            {NC_INT32, DATA_TYPE_INT32, BLOB_TO_MAT, BlobToTensor<int32_t, int32_t, false>},
            {RESERVED_BFP16_TEST, DATA_TYPE_BFP16, BLOB_TO_MAT, BlobToTensor<bfp16_struct, bfp16_struct, true>},
            {RESERVED_INT8_TEST, DATA_TYPE_INT8, BLOB_TO_MAT, BlobToInt8Test},
        };
        // Registering a triple that is already present replaces its routine, so each combination
        // should appear once in the table.
        for (const auto& row : table) {
            ArmBlobConverterAcc::RegisterBlobConvertFunc(row.mat_type, row.data_type, row.direction, row.routine);
        }
    }
};

}  // namespace

TypeBlobConverterAccRegister<ArmBlobConverterAccCreater> g_blob_converter_Arm(DEVICE_ARM);
// Its constructor fills the routine map before main. The map is created on first use inside
// GetBlobConvertFuncMap, so the order in which source files initialise their statics does not
// matter.
static ArmBlobConverterRegister g_arm_blob_convert_routines;

}  // namespace krni
