/*
 * Converts between a blob in host memory, planar by batch and channel, and a caller's mat, in
 * either direction. Both ways begin in PrepareOrCopyRaw, which rejects bad input and finishes
 * empty blobs and same-type copies. The rest goes through float planes: a quantised int8 blob is
 * dequantised or quantised around them, blobs of plain values are cast, and a float blob is used
 * directly. Where scale and bias apply, they act between the planes and the mat. A colour reversal
 * touches the mat side alone, in place on the way out and on a copy on the way in.
 */
#include "krn/core/default_blob_converter_acc.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "krn/core/blob_converter.h"
#include "krn/core/blob_int8.h"
#include "krn/core/macro.h"
#include "krn/utils/bfp16.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/half.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {

namespace {

const char kToMatUnsupported[] = "DefaultBlobConverterAcc::ConvertToMatAsync, convert type not support yet";
const char kFromMatUnsupported[] = "DefaultBlobConverterAcc::ConvertFromMatFunc, convert type not support yet";

// N, C and the plane size HW of a blob read as NCHW; missing dims count 1.
struct PlaneShape {
    size_t n = 0;
    size_t c = 0;
    size_t hw = 0;
    size_t Count() const { return n * c * hw; }
};

// Fills `shape` only when no dim is negative, since a negative one would turn into a huge size_t.
// Dims {2, 3, 4, 5} give n 2, c 3, hw 20, and {7} gives n 7, c 1, hw 1. A zero dim passes and
// makes Count 0.
bool GetPlaneShape(const DimsVector& dims, PlaneShape* shape) {
    for (int dim : dims) {
        if (dim < 0) {
            return false;
        }
    }
    shape->n = static_cast<size_t>(DimsFunctionUtils::GetDim(dims, 0));
    shape->c = static_cast<size_t>(DimsFunctionUtils::GetDim(dims, 1));
    shape->hw = 1;
    for (size_t i = 2; i < dims.size(); ++i) {
        shape->hw *= static_cast<size_t>(dims[i]);
    }
    return true;
}

void* BlobData(Blob* blob) {
    BlobHandle handle = blob->GetHandle();
    // Tested before the offset is added: a null base plus a nonzero offset would no longer compare
    // as null and would get past the caller's check.
    if (!handle.base) {
        return nullptr;
    }
    return static_cast<char*>(handle.base) + handle.bytes_offset;
}

uint8_t RoundToByte(float value) {
    // Adding 0.5 and truncating rounds halves up: 127.5 becomes 128, and -0.3 becomes 0.2 and then
    // 0. Both clamps have to come before the cast, which is undefined for a value uint8_t cannot
    // hold.
    float r = value + 0.5f;
    r = r > 0.0f ? r : 0.0f;  // NaN goes to 0 here
    r = r < 255.0f ? r : 255.0f;
    return static_cast<uint8_t>(r);
}

Status InvalidParam() {
    return Status(KRNERR_PARAM_ERR, "blob converter param is invalid!");
}

Status ReverseUnsupported(MatType type) {
    return Status(KRNERR_PARAM_ERR, "reverse type not support yet, mat type: " + std::to_string(type));
}

// The 8-bit paths read `used` planes of the blob and `used` scale and bias
// entries.
Status Check8BitPair(const MatConvertParam& param, size_t blob_channels, size_t used, size_t min_blob_channels) {
    // Lists longer than `used` and blobs with extra channels pass. Shorter ones must not, because
    // the pixel loops index param.scale[k] and param.bias[k] without a check.
    if (blob_channels < min_blob_channels || param.scale.size() < used || param.bias.size() < used) {
        LOGE("blob converter param is invalid: blob channel %d, scale size %d, bias size %d, need %d\n",
             static_cast<int>(blob_channels), static_cast<int>(param.scale.size()), static_cast<int>(param.bias.size()),
             static_cast<int>(used));
        return InvalidParam();
    }
    return Status();
}

// Channels an N8UC4 path converts: the fourth only for a four-channel blob.
size_t Used8UC4Channels(const PlaneShape& shape) {
    // Five channels also give 3: the extra planes are skipped, and three scale and bias entries
    // are enough.
    return shape.c == 4 ? 4 : 3;
}

// The scale and zero point of each channel of an int8 blob, read by the rule
// the network holds an int8 input or output to when the instance is made.
Status GetInt8Scales(Blob* blob, const PlaneShape& shape, Int8ChannelScales* scales) {
    auto* blob_int8 = dynamic_cast<BlobInt8*>(blob);
    // The cast gives null for a blob that is not a BlobInt8, which is refused together with one
    // that carries no resource.
    if (!blob_int8 || !blob_int8->GetIntResource()) {
        LOGE("int8 blob has no scale resource\n");
        return Status(KRNERR_PARAM_ERR, "int8 blob has no scale resource");
    }
    // Int8ScalesRefusal both fills `scales` and returns the reason for a refusal, empty when there
    // is none. The size is compared as well, because the quantising kernels are given shape.c as
    // the channel count beside these arrays.
    const std::string refusal = Int8ScalesRefusal(blob, scales);
    if (!refusal.empty() || scales->scale.size() != shape.c) {
        LOGE("%s\n", refusal.c_str());
        return Status(KRNERR_PARAM_ERR, "int8 blob scales do not match its channels");
    }
    return Status();
}

// Planes of `src` (batch stride C*HW) into interleaved pixels of `pixel_bytes`
// bytes; bytes at or past `used` are left as they are.
void PlanesToPixels(const float* src, uint8_t* dst, const PlaneShape& shape, size_t pixel_bytes, size_t used,
                    const MatConvertParam& param) {
    // The two sides step by different batch sizes, C * HW floats against pixel_bytes * HW bytes.
    // With 3-byte pixels, channel 1 of pixel 2 lands in byte 2 * 3 + 1 = 7. Blob planes from
    // `used` on are skipped, as when a four-channel blob goes to N8UC3.
    for (size_t b = 0; b < shape.n; ++b) {
        const float* batch_src = src + b * shape.c * shape.hw;
        uint8_t* batch_dst = dst + b * pixel_bytes * shape.hw;
        for (size_t k = 0; k < used; ++k) {
            const float* plane = batch_src + k * shape.hw;
            const float scale = param.scale[k];
            const float bias = param.bias[k];
            for (size_t i = 0; i < shape.hw; ++i) {
                batch_dst[i * pixel_bytes + k] = RoundToByte(scale * plane[i] + bias);
            }
        }
    }
}

// Interleaved pixels into planes of `dst` (batch stride C*HW).
void PixelsToPlanes(const uint8_t* src, float* dst, const PlaneShape& shape, size_t pixel_bytes, size_t used,
                    const MatConvertParam& param) {
    // The inverse walk of PlanesToPixels, but param is applied as given and not inverted. Data
    // written out with scale 2 and bias 1 comes back with scale 0.5 and bias -0.5. Planes of `dst`
    // from `used` on are not written.
    for (size_t b = 0; b < shape.n; ++b) {
        const uint8_t* batch_src = src + b * pixel_bytes * shape.hw;
        float* batch_dst = dst + b * shape.c * shape.hw;
        for (size_t k = 0; k < used; ++k) {
            float* plane = batch_dst + k * shape.hw;
            const float scale = param.scale[k];
            const float bias = param.bias[k];
            for (size_t i = 0; i < shape.hw; ++i) {
                plane[i] = batch_src[i * pixel_bytes + k] * scale + bias;
            }
        }
    }
}

// Source and destination share the planar layout, so one offset serves both. The loop reads a
// scale and a bias for each of the shape.c channels without checking the lists, which is why
// callers run FitScaleBiasToChannels first.
template <typename T>
void ScalePlanes(const T* src, float* dst, const PlaneShape& shape, const MatConvertParam& param) {
    for (size_t b = 0; b < shape.n; ++b) {
        for (size_t c = 0; c < shape.c; ++c) {
            const size_t offset = (b * shape.c + c) * shape.hw;
            const float scale = param.scale[c];
            const float bias = param.bias[c];
            for (size_t i = 0; i < shape.hw; ++i) {
                dst[offset + i] = static_cast<float>(src[offset + i]) * scale + bias;
            }
        }
    }
}

// The raw copies of the reserved test types and NC_INT32; -1 when the pair
// is not one of them, else the element size.
int RawCopyElementSize(DataType data_type, MatType mat_type) {
    // Both sides hold the same element type, so the bytes can be copied as they are. An int8 blob
    // matched here hands over its stored bytes, with no scales looked up.
    if (data_type == DATA_TYPE_BFP16 && mat_type == RESERVED_BFP16_TEST) {
        return 2;
    }
    if (data_type == DATA_TYPE_INT32 && mat_type == NC_INT32) {
        return 4;
    }
    if (data_type == DATA_TYPE_INT8 && mat_type == RESERVED_INT8_TEST) {
        return 1;
    }
    return -1;
}

// Whether the converter reads the blob's elements as values, each given to
// an NCHW_FLOAT mat as a float: int32, plain int8, half, bfloat16 and int64.
bool HoldsValues(Blob* blob) {
    // An int8 blob that HoldsPlainInt8 rejects is treated as quantised and takes the dequantising
    // and quantising paths instead.
    const DataType type = blob->GetBlobDesc().data_type;
    return type == DATA_TYPE_INT32 || type == DATA_TYPE_HALF || type == DATA_TYPE_BFP16 ||
           type == DATA_TYPE_INT64 || HoldsPlainInt8(blob);
}

// Whether the converter fills the blob's elements from an NCHW_FLOAT mat by
// value: the types it gives so but int32, which takes NC_INT32 (a float holds
// no int32 beyond 2^24).
bool TakesValues(Blob* blob) {
    return HoldsValues(blob) && blob->GetBlobDesc().data_type != DATA_TYPE_INT32;
}

// A whole value an integer blob takes: truncated toward zero and held to the
// type's range, NaN as 0.
template <typename T>
T WholeOf(float value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    const double low = static_cast<double>(std::numeric_limits<T>::min());
    // For int64_t the maximum rounds up to 2^63 as a double, which the type cannot hold, so the
    // test is >= and returns the limit without casting. For int8_t, 200.9 gives 127 and -3.7 gives
    // -3.
    const double high = static_cast<double>(std::numeric_limits<T>::max());
    const double whole = std::trunc(static_cast<double>(value));
    return whole <= low ? std::numeric_limits<T>::min()
                        : whole >= high ? std::numeric_limits<T>::max() : static_cast<T>(whole);
}

// The elements of a blob HoldsValues serves, as float planes with the
// per-channel scale and bias.
void ValuesToPlanes(Blob* blob, const void* data, float* planes, const PlaneShape& shape,
                    const MatConvertParam& param) {
    // The default case stands for int32. A type added to HoldsValues needs a case of its own here,
    // or its bytes would be read as int32_t.
    switch (blob->GetBlobDesc().data_type) {
        case DATA_TYPE_INT8:
            ScalePlanes(static_cast<const int8_t*>(data), planes, shape, param);
            break;
        case DATA_TYPE_HALF:
            ScalePlanes(static_cast<const half_float::half*>(data), planes, shape, param);
            break;
        case DATA_TYPE_BFP16:
            ScalePlanes(static_cast<const bfp16_struct*>(data), planes, shape, param);
            break;
        case DATA_TYPE_INT64:
            // Passing through float loses exactness beyond 2^24: 16777217 arrives as 16777216. The
            // same holds for int32.
            ScalePlanes(static_cast<const int64_t*>(data), planes, shape, param);
            break;
        default:
            ScalePlanes(static_cast<const int32_t*>(data), planes, shape, param);
            break;
    }
}

// The floats into the elements of a blob TakesValues serves.
void PlanesToValues(const float* values, size_t count, Blob* blob, void* data) {
    // The default case writes int8_t, the one type TakesValues admits that has no case here. A
    // type added there needs its own case, or it would be filled with single bytes.
    switch (blob->GetBlobDesc().data_type) {
        case DATA_TYPE_HALF: {
            auto* dst = static_cast<half_float::half*>(data);
            for (size_t i = 0; i < count; ++i) {
                dst[i] = half_float::half::FromBits(half_float::half::FloatToHalfBitsNearestEven(values[i]));
            }
            break;
        }
        case DATA_TYPE_BFP16: {
            auto* dst = static_cast<bfp16_struct*>(data);
            for (size_t i = 0; i < count; ++i) dst[i] = bfp16_struct(values[i]);
            break;
        }
        case DATA_TYPE_INT64: {
            auto* dst = static_cast<int64_t*>(data);
            for (size_t i = 0; i < count; ++i) dst[i] = WholeOf<int64_t>(values[i]);
            break;
        }
        default: {
            auto* dst = static_cast<int8_t*>(data);
            for (size_t i = 0; i < count; ++i) dst[i] = WholeOf<int8_t>(values[i]);
            break;
        }
    }
}

// Reverses the colour channels of the mat in place.
Status ReverseInPlace(Mat& image, const PlaneShape& shape) {
    auto* data = static_cast<unsigned char*>(image.GetData());
    // All batches form one run of pixels, so a single call covers them. Source and destination are
    // the same buffer, which the helpers allow because they save the first byte before overwriting
    // it.
    const size_t hw = shape.n * shape.hw;
    if (image.GetMatType() == N8UC3) {
        RGBChannelReverseNaive(data, data, 3, static_cast<int>(hw));
    } else if (image.GetMatType() == N8UC4) {
        RGBAChannelReverseNaive(data, data, 4, static_cast<int>(hw));
    } else {
        return ReverseUnsupported(image.GetMatType());
    }
    return Status();
}

// The start of both directions: the checks (a blob, dims without a negative
// entry and, when there is something to convert, data on both sides), then
// the cases that need no arithmetic: an empty blob, or a raw copy between blob
// and mat (to the mat when to_mat). Sets *done when nothing is left to do.
Status PrepareOrCopyRaw(Blob* blob, Mat& image, const char* null_blob, bool to_mat, BlobDesc* desc, PlaneShape* shape,
                        void** blob_data, bool* done) {
    if (!blob) {
        return Status(KRNERR_NULL_PARAM, null_blob);
    }
    *desc = blob->GetBlobDesc();
    if (!GetPlaneShape(desc->dims, shape)) {
        return Status(KRNERR_PARAM_ERR, "blob dims are negative");
    }
    const size_t count = shape->Count();
    // An empty blob succeeds before either data pointer is looked at, so null data is no error for
    // dims such as {1, 3, 0, 5}. The mat type and param are not checked then either.
    if (count == 0) {
        *done = true;
        return Status();
    }
    *blob_data = BlobData(blob);
    if (!*blob_data) {
        return Status(KRNERR_NULL_PARAM, null_blob);
    }
    if (!image.GetData()) {
        return Status(KRNERR_NULL_PARAM, "input/output mat is null");
    }
    // Decided before any look at param, so scale, bias and reverse_channel have no effect on these
    // pairs. The length comes from the blob, not the mat: a 1x3x2x2 bfloat16 blob copies 12 * 2 =
    // 24 bytes, and the mat's memory has to hold that many.
    const int raw_size = RawCopyElementSize(desc->data_type, image.GetMatType());
    if (raw_size > 0) {
        if (to_mat) {
            std::memcpy(image.GetData(), *blob_data, count * raw_size);
        } else {
            std::memcpy(*blob_data, image.GetData(), count * raw_size);
        }
        *done = true;
    }
    return Status();
}

}  // namespace

// Swaps bytes 0 and 2 of each 3-byte pixel, so 10 20 30 becomes 30 20 10. `first` is read before
// anything is written, which lets src and dst be the same buffer.
void RGBChannelReverseNaive(unsigned char* src, unsigned char* dst, int channel, int hw) {
    for (int i = 0; i < hw; ++i) {
        const unsigned char first = src[3 * i];
        dst[3 * i + 1] = src[3 * i + 1];
        dst[3 * i] = src[3 * i + 2];
        dst[3 * i + 2] = first;
    }
}

void RGBAChannelReverseNaive(unsigned char* src, unsigned char* dst, int channel, int hw) {
    for (int i = 0; i < hw; ++i) {
        const unsigned char first = src[4 * i];
        dst[4 * i + 1] = src[4 * i + 1];
        dst[4 * i] = src[4 * i + 2];
        dst[4 * i + 2] = first;
        // With another channel count, byte 3 of dst keeps what it held, so a caller with a
        // separate dst must not rely on it.
        if (channel == 4) {
            dst[4 * i + 3] = src[4 * i + 3];
        }
    }
}

DefaultBlobConverterAcc::DefaultBlobConverterAcc(Blob* blob) : BlobConverterAcc(blob) {}

DefaultBlobConverterAcc::~DefaultBlobConverterAcc() = default;

// ConvertToMatAsync has finished the work by the time it returns, so forwarding to it needs no
// wait. The other direction works alike.
Status DefaultBlobConverterAcc::ConvertToMat(Mat& image, MatConvertParam param, void* command_queue) {
    return ConvertToMatAsync(image, param, command_queue);
}

Status DefaultBlobConverterAcc::ConvertFromMat(Mat& image, MatConvertParam param, void* command_queue) {
    return ConvertFromMatAsync(image, param, command_queue);
}

// Answers from the data type and mat type alone, so true does not promise success: N8UC3 passes
// here for a two-channel float blob, and Check8BitPair refuses it later. ConvertToMatAsync uses
// this as its gate, so a mat type added to the switch there has to be added here too.
bool DefaultBlobConverterAcc::ConvertsToMat(MatType mat_type) {
    if (!blob_) {
        return false;
    }
    const DataType type = blob_->GetBlobDesc().data_type;
    if (RawCopyElementSize(type, mat_type) > 0 || (HoldsValues(blob_) && mat_type == NCHW_FLOAT)) {
        return true;
    }
    const bool floats = type == DATA_TYPE_FLOAT || (type == DATA_TYPE_INT8 && !HoldsValues(blob_));
    return floats && (mat_type == NCHW_FLOAT || mat_type == N8UC4 || mat_type == N8UC3 || mat_type == NGRAY ||
                      mat_type == RESERVED_BFP16_TEST);
}

// Also judged by types alone. ConvertFromMatAsync does not call it but reaches the same answer
// through its own branches and the switch in ConvertFromMatFunc, so they have to change together.
// A half blob, for example, takes NCHW_FLOAT and nothing else.
bool DefaultBlobConverterAcc::ConvertsFromMat(MatType mat_type) {
    if (!blob_) {
        return false;
    }
    const DataType type = blob_->GetBlobDesc().data_type;
    if (RawCopyElementSize(type, mat_type) > 0 || (TakesValues(blob_) && mat_type == NCHW_FLOAT)) {
        return true;
    }
    // A quantised int8 blob counts as floats, because it is filled through a float buffer and then
    // quantised.
    const bool floats = type == DATA_TYPE_FLOAT || (type == DATA_TYPE_INT8 && !HoldsValues(blob_));
    return floats && (mat_type == NCHW_FLOAT || mat_type == N8UC4 || mat_type == N8UC3 || mat_type == NGRAY ||
                      mat_type == NNV12 || mat_type == NNV21 || mat_type == RESERVED_BFP16_TEST ||
                      mat_type == RESERVED_FP16_TEST);
}

Status DefaultBlobConverterAcc::ConvertToMatAsync(Mat& image, MatConvertParam param, void* command_queue) {
    BlobDesc desc;
    PlaneShape shape;
    void* blob_data = nullptr;
    bool done = false;
    RETURN_ON_NEQ(PrepareOrCopyRaw(blob_, image, "input/output blob is null", true, &desc, &shape, &blob_data, &done),
                  KRN_OK);
    if (done) {
        return Status();
    }
    const size_t count = shape.Count();
    const MatType mat_type = image.GetMatType();
    if (!ConvertsToMat(mat_type)) {
        return Status(KRNERR_PARAM_ERR, kToMatUnsupported);
    }

    // Owns the float planes of a quantised blob. It is declared at this level because `src` points
    // into it until the switch below is done.
    std::vector<float> dequantised;
    const float* src = nullptr;
    // The gate above leaves NCHW_FLOAT as the only mat type here, so the planes can be written
    // straight into the mat's memory.
    if (HoldsValues(blob_)) {
        RETURN_ON_NEQ(FitScaleBiasToChannels(param, static_cast<int>(shape.c), image.GetChannel()), KRN_OK);
        ValuesToPlanes(blob_, blob_data, static_cast<float*>(image.GetData()), shape, param);
        return param.reverse_channel ? ReverseUnsupported(mat_type) : Status();
    } else if (desc.data_type == DATA_TYPE_INT8) {
        Int8ChannelScales scales;
        RETURN_ON_NEQ(GetInt8Scales(blob_, shape, &scales), KRN_OK);
        dequantised.resize(count);
        NaiveDequantBias(static_cast<const int8_t*>(blob_data), scales.scale.data(), scales.zero.data(),
                         static_cast<int>(shape.c), dequantised.data(), desc.dims);
        src = dequantised.data();
    } else {
        src = static_cast<const float*>(blob_data);
    }

    switch (mat_type) {
        case NCHW_FLOAT:
            // As the way in: scales of 1 and biases of 0 copy, so -0 stays -0
            // (-0 * 1 + 0 is +0).
            if (!BlobConverter::NeedDoScaleBias(param)) {
                std::memcpy(image.GetData(), src, count * sizeof(float));
                break;
            }
            RETURN_ON_NEQ(FitScaleBiasToChannels(param, static_cast<int>(shape.c), image.GetChannel()), KRN_OK);
            ScalePlanes(src, static_cast<float*>(image.GetData()), shape, param);
            break;
        case N8UC4: {
            // Unless the blob has exactly four channels, byte 3 of each pixel keeps whatever the
            // mat held.
            const size_t used = Used8UC4Channels(shape);
            RETURN_ON_NEQ(Check8BitPair(param, shape.c, used, 3), KRN_OK);
            PlanesToPixels(src, static_cast<uint8_t*>(image.GetData()), shape, 4, used, param);
            break;
        }
        case N8UC3:
            RETURN_ON_NEQ(Check8BitPair(param, shape.c, 3, 3), KRN_OK);
            PlanesToPixels(src, static_cast<uint8_t*>(image.GetData()), shape, 3, 3, param);
            break;
        case NGRAY:
            RETURN_ON_NEQ(Check8BitPair(param, shape.c, 1, 1), KRN_OK);
            PlanesToPixels(src, static_cast<uint8_t*>(image.GetData()), shape, 1, 1, param);
            break;
        // A type conversion alone: scale and bias are not applied, and the same goes for the way
        // in.
        case RESERVED_BFP16_TEST: {
            auto* dst = static_cast<bfp16_struct*>(image.GetData());
            for (size_t i = 0; i < count; ++i) {
                dst[i] = bfp16_struct(src[i]);
            }
            break;
        }
        default:
            return Status(KRNERR_PARAM_ERR, kToMatUnsupported);
    }
    // Runs on the finished pixels, so scale[0] and bias[0] still belong to blob channel 0, whose
    // value ends up in byte 2.
    if (param.reverse_channel) {
        return ReverseInPlace(image, shape);
    }
    return Status();
}

Status DefaultBlobConverterAcc::ConvertFromMatAsync(Mat& image, MatConvertParam param, void* command_queue) {
    BlobDesc desc;
    PlaneShape shape;
    void* blob_data = nullptr;
    bool done = false;
    RETURN_ON_NEQ(PrepareOrCopyRaw(blob_, image, "input/output blob_ is null", false, &desc, &shape, &blob_data, &done),
                  KRN_OK);
    if (done) {
        return Status();
    }
    const size_t count = shape.Count();
    const MatType mat_type = image.GetMatType();

    Int8ChannelScales scales;
    std::vector<float> float_buffer;
    float* dst = nullptr;
    // Decides where the floats go. Blobs of values and quantised int8 blobs get a buffer that is
    // converted after ConvertFromMatFunc, while a float blob is written directly. An int32 blob
    // ends in the refusal below, since the mat it accepts, NC_INT32, has already been copied.
    const bool values = TakesValues(blob_);
    if (values) {
        // Values, not quantised data: taken from float planes, as they are
        // given to them.
        if (mat_type != NCHW_FLOAT) {
            return Status(KRNERR_PARAM_ERR, kFromMatUnsupported);
        }
        float_buffer.resize(count);
        dst = float_buffer.data();
    } else if (desc.data_type == DATA_TYPE_INT8) {
        RETURN_ON_NEQ(GetInt8Scales(blob_, shape, &scales), KRN_OK);
        // resize fills with zeros, so planes an 8-bit mat does not supply are quantised from 0,
        // such as the fourth plane of a four-channel blob read from N8UC3. In a float blob those
        // planes keep their old contents.
        float_buffer.resize(count);
        dst = float_buffer.data();
    } else if (desc.data_type == DATA_TYPE_FLOAT) {
        dst = static_cast<float*>(blob_data);
    } else {
        return Status(KRNERR_PARAM_ERR, kFromMatUnsupported);
    }

    // The reversed copy is sized from the blob: the caller's mat may carry
    // placeholder dims, and the caller's memory is never modified.
    Mat view(image.GetDeviceType(), mat_type, image.GetDims(), image.GetData());
    // Backs `view` after a reversal, so it has to stay in scope until ConvertFromMatFunc has read
    // the pixels.
    std::vector<unsigned char> reversed;
    if (param.reverse_channel) {
        auto* src = static_cast<unsigned char*>(image.GetData());
        const int pixels = static_cast<int>(shape.n * shape.hw);
        if (mat_type == N8UC3) {
            reversed.resize(shape.n * shape.hw * 3);
            RGBChannelReverseNaive(src, reversed.data(), 3, pixels);
        } else if (mat_type == N8UC4) {
            reversed.resize(shape.n * shape.hw * 4);
            // For a blob without exactly four channels, byte 3 of the copy stays at the 0 from
            // resize. It is not read, since Used8UC4Channels then gives 3.
            RGBAChannelReverseNaive(src, reversed.data(), static_cast<int>(shape.c), pixels);
        } else {
            return ReverseUnsupported(mat_type);
        }
        view = Mat(image.GetDeviceType(), mat_type, image.GetDims(), reversed.data());
    }

    // The reversal has already happened, so scale[0] applies to byte 2 of the caller's pixel,
    // mirroring the way out. An error returns before the buffer is cast or quantised, which leaves
    // a buffered blob as it was.
    RETURN_ON_NEQ(ConvertFromMatFunc(view, dst, param, desc, desc.dims, static_cast<int>(shape.hw)), KRN_OK);

    if (values) {
        PlanesToValues(dst, count, blob_, blob_data);
    } else if (desc.data_type == DATA_TYPE_INT8) {
        NaiveQuantBias(dst, scales.scale.data(), scales.zero.data(), static_cast<int>(shape.c),
                       static_cast<int8_t*>(blob_data), desc.dims);
    }
    return Status();
}

// Fills `dst` with float planes of hw elements each, N * C of them as `dims` gives, so the caller
// must provide that much room. Where a case has checks, they come before its first write, so a
// refusal leaves `dst` untouched.
Status DefaultBlobConverterAcc::ConvertFromMatFunc(Mat& image, float* dst, MatConvertParam& param, BlobDesc& desc,
                                                   const DimsVector& dims, int hw) {
    PlaneShape shape;
    // The result is not tested, because ConvertFromMatAsync has already turned away negative dims
    // through the same function.
    GetPlaneShape(dims, &shape);
    shape.hw = static_cast<size_t>(hw);
    const size_t count = shape.Count();
    const MatType type = image.GetMatType();
    switch (type) {
        case NCHW_FLOAT:
            if (!BlobConverter::NeedDoScaleBias(param)) {
                std::memcpy(dst, image.GetData(), count * sizeof(float));
            } else {
                RETURN_ON_NEQ(FitScaleBiasToChannels(param, static_cast<int>(shape.c), image.GetChannel()), KRN_OK);
                ScalePlanes(static_cast<const float*>(image.GetData()), dst, shape, param);
            }
            return Status();
        case N8UC4: {
            const size_t used = Used8UC4Channels(shape);
            RETURN_ON_NEQ(Check8BitPair(param, shape.c, used, 3), KRN_OK);
            PixelsToPlanes(static_cast<const uint8_t*>(image.GetData()), dst, shape, 4, used, param);
            return Status();
        }
        case N8UC3:
            RETURN_ON_NEQ(Check8BitPair(param, shape.c, 3, 3), KRN_OK);
            PixelsToPlanes(static_cast<const uint8_t*>(image.GetData()), dst, shape, 3, 3, param);
            return Status();
        case NGRAY:
            RETURN_ON_NEQ(Check8BitPair(param, shape.c, 1, 1), KRN_OK);
            PixelsToPlanes(static_cast<const uint8_t*>(image.GetData()), dst, shape, 1, 1, param);
            return Status();
        case NNV12:
        case NNV21: {
            // The naive kernel converts whole 2x2 blocks only.
            const int height = dims.size() == 4 ? dims[2] : 0;
            const int width = dims.size() == 4 ? dims[3] : 0;
            // Any rank but 4 was read as 0 x 0 above, which is even, so the rank needs its own
            // test here.
            if (height % 2 != 0 || width % 2 != 0 || dims.size() != 4) {
                LOGE("invaild width or height for YUV (need to be even): %d x %d\n", height, width);
                return Status(KRNERR_PARAM_ERR, "invaild width or height for YUV");
            }
            RETURN_ON_NEQ(Check8BitPair(param, shape.c, 3, 3), KRN_OK);
            // One BGR frame per batch item, sized from the blob.
            std::vector<uint8_t> bgr(shape.n * shape.hw * 3);
            const auto* yuv = static_cast<const uint8_t*>(image.GetData());
            for (size_t b = 0; b < shape.n; ++b) {
                // A frame is HW luma bytes followed by HW / 2 chroma bytes, and multiplying before
                // halving keeps the offset exact. For 4x2 frames HW is 8, so frame 1 starts at 3 *
                // 8 * 1 / 2 = 12 in the source and at 24 in `bgr`.
                NaiveYUVToBGROrBGRA(yuv + 3 * shape.hw * b / 2, bgr.data() + 3 * shape.hw * b, 3, height, width,
                                    type == NNV12);
            }
            // From here it is an N8UC3 conversion, so the first scale and bias entries go to blue.
            PixelsToPlanes(bgr.data(), dst, shape, 3, 3, param);
            return Status();
        }
        case RESERVED_BFP16_TEST: {
            const auto* src = static_cast<const bfp16_struct*>(image.GetData());
            for (size_t i = 0; i < count; ++i) {
                dst[i] = static_cast<float>(src[i]);
            }
            return Status();
        }
        // Accepted on the way in alone; ConvertsToMat does not list this mat type.
        case RESERVED_FP16_TEST: {
            const auto* src = static_cast<const half_float::half*>(image.GetData());
            for (size_t i = 0; i < count; ++i) {
                dst[i] = static_cast<float>(src[i]);
            }
            return Status();
        }
        default:
            return Status(KRNERR_PARAM_ERR, kFromMatUnsupported);
    }
}

}  // namespace krni
