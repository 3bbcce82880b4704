/*
 * Converts between a mat and a blob on the ARM device by preparing the data and then calling a
 * registered routine. The four public conversions all end in Convert, which validates blob and
 * mat, merges int8 scales into the member tables, serves int32 special cases directly and runs
 * NCHW float or bfloat16 blobs through a packed copy. ConvertsToMat and ConvertsFromMat answer in
 * advance whether a mat type is served, so their conditions have to follow those of Convert. The
 * routine map is shared by all converters, whereas the tables and the chosen routine belong to one
 * converter and are rewritten during a call, so conversions on the same converter must not
 * overlap.
 */
#include "krn/device/arm/arm_blob_converter.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "krn/core/blob_converter.h"
#include "krn/core/blob_int8.h"
#include "krn/core/macro.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

namespace {

struct BlobShape {
    int batch;
    int channel;
    int plane_size;
    int padded_channels;
};

// Blobs of two or fewer dimensions count as one pixel per channel, and all dimensions from the
// third on are multiplied into one plane. Channels are rounded up to a multiple of four: 5 gives
// (5 + 3) / 4 x 4 = 8, and 4 stays 4.
BlobShape ShapeOf(const DimsVector& dims) {
    BlobShape shape;
    shape.batch = DimsFunctionUtils::GetDim(dims, 0);
    shape.channel = DimsFunctionUtils::GetDim(dims, 1);
    shape.plane_size = dims.size() > 2 ? DimsVectorUtils::Count(dims, 2) : 1;
    shape.padded_channels = (shape.channel + 3) / 4 * 4;
    return shape;
}

// Shapes whose padded sizes no buffer can hold are refused up front.
bool ValidShape(const DimsVector& dims) {
    const int64_t count = DimsVectorUtils::CheckedCount(dims);
    return count >= 0 && count <= INT_MAX / 8;
}

// Convert comes here only after the int32 case has returned, for NCHW blobs that are neither float
// nor bfloat16, such as int8.
Status RefuseNchwType(bool to_mat, DataType data_type) {
    if (to_mat) {
        LOGE("ArmBlobConverterAcc::ConvertToMatAsync, not support data type for nchw blob, %d\n",
             static_cast<int>(data_type));
        return Status(KRNERR_PARAM_ERR, "ArmBlobConverterAcc::ConvertToMatAsync not support data type for nchw blob");
    }
    LOGE("ArmBlobConverterAcc::ConvertFromMatAsync, not support data type for nchw blob, %d\n",
         static_cast<int>(data_type));
    return Status(KRNERR_PARAM_ERR, "ArmBlobConverterAcc::ConvertFromMatAsync not support data type for nchw blob");
}

// An NCHW int32 blob (an arg max written in plain order, say): NC_INT32 mats
// are copied as they are both ways, and an NCHW_FLOAT mat receives the values
// as floats with the per-channel scale and bias, as on the other devices.
// Any other mat is refused rather than left unwritten.
Status ConvertPlainInt32(Mat& image, MatConvertParam param, int32_t* data, const BlobShape& shape, bool to_mat) {
    const size_t plane = static_cast<size_t>(shape.plane_size);
    const size_t count = static_cast<size_t>(shape.batch) * shape.channel * plane;
    const MatType mat_type = image.GetMatType();
    if (mat_type == NC_INT32) {
        // Source and destination swap with the direction, while the byte count is the same because
        // neither side has pad channels.
        std::memcpy(to_mat ? image.GetData() : data, to_mat ? data : image.GetData(), count * sizeof(int32_t));
        return Status();
    }
    if (!to_mat || mat_type != NCHW_FLOAT) {
        // No routine serves the pair: the lookup logs and refuses it.
        ArmBlobConvertRoutine none = nullptr;
        // The variable only satisfies the signature; the status of the failed lookup is what the
        // caller gets.
        return ArmBlobConverterAcc::GetBlobConvertFunc(mat_type, DATA_TYPE_INT32, to_mat ? BLOB_TO_MAT : MAT_TO_BLOB,
                                                       none);
    }
    // The loop below indexes scale and bias by blob channel without a check of its own, so it may
    // run only after this has succeeded.
    RETURN_ON_NEQ(FitScaleBiasToChannels(param, shape.channel, image.GetChannel()), KRN_OK);
    auto* dst = static_cast<float*>(image.GetData());
    for (size_t i = 0; i < count; ++i) {
        // Recovers the channel from the flat index. With 3 channels and a plane of 4, element 17
        // is in plane 17 / 4 = 4, and 4 % 3 = 1 makes it channel 1 of batch 1. Neither divisor can
        // be 0, because Convert returns early for empty blobs.
        const size_t c = i / plane % static_cast<size_t>(shape.channel);
        dst[i] = static_cast<float>(data[i]) * param.scale[c] + param.bias[c];
    }
    return Status();
}

// Every batch of a plain blob into its packed copy (pack) or back, in
// elements of T (float, bfloat16, int32).
template <typename T>
void MovePlainAndPacked(bool pack, T* plain, T* packed, const BlobShape& shape) {
    // Plain and packed batches differ in length whenever the channel count is not a multiple of
    // four, so each side needs its own step.
    const size_t plain_batch = static_cast<size_t>(shape.channel) * shape.plane_size;
    const size_t packed_batch = static_cast<size_t>(shape.padded_channels) * shape.plane_size;
    for (int n = 0; n < shape.batch; ++n) {
        if (pack) {
            PackC4(packed + n * packed_batch, plain + n * plain_batch, shape.plane_size, shape.channel);
        } else {
            UnpackC4(plain + n * plain_batch, packed + n * packed_batch, shape.plane_size, shape.channel);
        }
    }
}

// The same for a float or bfloat16 blob.
void MovePlainAndPacked(DataType data_type, bool pack, char* plain, char* packed, const BlobShape& shape) {
    // Any type other than bfloat16 is treated as float, so callers must have ruled out the rest;
    // Convert does so before it allocates the packed copy.
    if (data_type == DATA_TYPE_BFP16) {
        MovePlainAndPacked(pack, reinterpret_cast<bfp16_struct*>(plain), reinterpret_cast<bfp16_struct*>(packed),
                           shape);
    } else {
        MovePlainAndPacked(pack, reinterpret_cast<float*>(plain), reinterpret_cast<float*>(packed), shape);
    }
}

}  // namespace

// Forwards to the device-independent converter, so the ARM routines apply the same test for
// skipping scale and bias.
bool NeedDoScaleBias(const MatConvertParam& param) {
    return BlobConverter::NeedDoScaleBias(param);
}

// The separators keep different triples apart: without them, mat type 1 with data type 12 would
// give the same digits as mat type 11 with data type 2.
std::string GetUniqueBlobConvertKey(MatType mat_type, DataType data_type, BlobConvertDirection direction) {
    return std::to_string(static_cast<int>(mat_type)) + "_" + std::to_string(static_cast<int>(data_type)) + "_" +
           std::to_string(static_cast<int>(direction));
}

std::map<std::string, ArmBlobConvertRoutine>& GetBlobConvertFuncMap() {
    // Being local to the function, the map is constructed on the first call. Registrations made by
    // static objects in other source files therefore find it ready.
    static std::map<std::string, ArmBlobConvertRoutine> routines;
    return routines;
}

ArmBlobConverterAcc::ArmBlobConverterAcc(Blob* blob) : BlobConverterAcc(blob) {}

ArmBlobConverterAcc::~ArmBlobConverterAcc() = default;

Status ArmBlobConverterAcc::RegisterBlobConvertFunc(MatType mat_type, DataType data_type,
                                                    BlobConvertDirection direction, ArmBlobConvertRoutine routine) {
    // A later registration for the same triple replaces the earlier one, and the result is always
    // success.
    GetBlobConvertFuncMap()[GetUniqueBlobConvertKey(mat_type, data_type, direction)] = routine;
    return Status();
}

Status ArmBlobConverterAcc::GetBlobConvertFunc(MatType mat_type, DataType data_type, BlobConvertDirection direction,
                                               ArmBlobConvertRoutine& routine) {
    const auto& routines = GetBlobConvertFuncMap();
    auto it = routines.find(GetUniqueBlobConvertKey(mat_type, data_type, direction));
    // A null routine in the map counts as missing, so a successful lookup always yields something
    // callable. On failure the output argument keeps its old value.
    if (it == routines.end() || !it->second) {
        LOGE("ArmBlobConverterAcc::GetBlobConvertFunc, convert type not support yet. mat_type: %d data_type:%d "
             "cvt_dir:%d\n",
             static_cast<int>(mat_type), static_cast<int>(data_type), static_cast<int>(direction));
        if (data_type == DATA_TYPE_HALF) {
            LOGE("ArmBlobConverterAcc::GetBlobConvertFunc, fp16 is used while KRN_ARM82 is off, try to open KRN_ARM82 "
                 "and run again.\n");
        }
        return Status(KRNERR_PARAM_ERR, "ArmBlobConverterAcc::GetBlobConvertFunc, convert type not support yet");
    }
    routine = it->second;
    return Status();
}

// Folds the caller's scale and bias and the blob's int8 scale and zero point into one factor and
// one offset per channel. Take s = 0.5, z = 10, scale 2 and bias 1. To the mat the entries are 1
// and 1 - 10 = -9, so q = 30 gives 21, equal to (30 - 10) x 0.5 x 2 + 1. From the mat they are 4
// and 12, so x = 5 gives 32, equal to (5 x 2 + 1) / 0.5 + 10.
Status ArmBlobConverterAcc::MergeInt8Tables(const MatConvertParam& param, int channels, int padded_channels,
                                            bool to_mat, MatType mat_type) {
    // The size follows the padded count, because image routines may ask for three or four entries
    // even when the blob has fewer channels. New entries start at 0; the tables grow when needed
    // and never shrink.
    if (int8_scale_table_.size() < static_cast<size_t>(padded_channels)) {
        int8_scale_table_.resize(padded_channels, 0.0f);
        int8_bias_table_.resize(padded_channels, 0.0f);
    }
    // Only a BlobInt8 that carries its scale resource can be quantised or dequantised; without one
    // there is nothing to merge.
    auto* blob = dynamic_cast<BlobInt8*>(blob_);
    if (!blob || !blob->GetIntResource()) {
        LOGE("KRN does not support the mat type: %d, please check you mat type\n", static_cast<int>(mat_type));
        return Status(KRNERR_PARAM_ERR, "KRN does not support the mat type, please check you mat type");
    }
    // The record read as every reader of it reads it (a shorter list would
    // be over-read).
    Int8ChannelScales record;
    const std::string refusal = Int8ScalesRefusal(blob_, &record);
    // Everything indexed in the loop below is covered before it starts: the record by the refusal
    // text and the scale length, the caller's lists by their sizes.
    if (!refusal.empty() || record.scale.size() < static_cast<size_t>(channels) ||
        param.scale.size() < static_cast<size_t>(channels) || param.bias.size() < static_cast<size_t>(channels)) {
        LOGE("int8 blob converter: %s\n", refusal.empty() ? "channels not covered" : refusal.c_str());
        return Status(KRNERR_PARAM_ERR, "blob converter param is invalid!");
    }
    // The zero point z joins the bias: (q - z) x s to the mat, z + x / s
    // from it, as the CPU device converts.
    for (int c = 0; c < channels; ++c) {
        const float s = record.scale[c];
        const float z = static_cast<float>(record.zero[c]);
        if (to_mat) {
            int8_scale_table_[c] = param.scale[c] * s;
            // Uses the factor stored on the line before, since the zero point has to be scaled by
            // the same product as the value.
            int8_bias_table_[c] = param.bias[c] - z * int8_scale_table_[c];
        } else if (s != 0.0f) {
            int8_scale_table_[c] = param.scale[c] / s;
            int8_bias_table_[c] = param.bias[c] / s + z;
        } else {
            // A channel with scale 0 cannot be divided by, so both entries become 0 and each
            // finite value of that channel converts to 0.
            int8_scale_table_[c] = 0.0f;
            int8_bias_table_[c] = 0.0f;
        }
    }
    return Status();
}

// The plain and the Async variants do the same work: the conversion has finished when either
// returns, and command_queue is not used.
Status ArmBlobConverterAcc::ConvertFromMat(Mat& image, MatConvertParam param, void* command_queue) {
    return ConvertFromMatAsync(image, param, command_queue);
}

Status ArmBlobConverterAcc::ConvertToMat(Mat& image, MatConvertParam param, void* command_queue) {
    return ConvertToMatAsync(image, param, command_queue);
}

Status ArmBlobConverterAcc::ConvertFromMatAsync(Mat& image, MatConvertParam param, void* command_queue) {
    return Convert(image, param, MAT_TO_BLOB);
}

Status ArmBlobConverterAcc::ConvertToMatAsync(Mat& image, MatConvertParam param, void* command_queue) {
    return Convert(image, param, BLOB_TO_MAT);
}

// Tells whether Convert has a path to this mat type, judging by data type and layout alone. It
// does not look at memory, dims or the length of scale lists, so Convert can still fail after a
// true answer.
bool ArmBlobConverterAcc::ConvertsToMat(MatType mat_type) {
    if (!blob_) {
        return false;
    }
    const BlobDesc& desc = blob_->GetBlobDesc();
    const bool plain = desc.data_format == DATA_FORMAT_NCHW;
    // Mirrors the int32 branches of Convert: floats can be read from either layout, and a plain
    // blob can also be copied as int32. A packed blob going to NC_INT32 is not listed because the
    // lookup below finds its routine.
    if (desc.data_type == DATA_TYPE_INT32 && (mat_type == NCHW_FLOAT || (plain && mat_type == NC_INT32))) {
        return true;
    }
    if ((plain && desc.data_type != DATA_TYPE_FLOAT && desc.data_type != DATA_TYPE_BFP16) ||
        HoldsPlainInt8(blob_)) {
        return false;
    }
    // The map is searched directly because GetBlobConvertFunc logs an error for a missing entry,
    // and a no is an ordinary answer here.
    const auto& routines = GetBlobConvertFuncMap();
    auto it = routines.find(GetUniqueBlobConvertKey(mat_type, desc.data_type, BLOB_TO_MAT));
    return it != routines.end() && it->second;
}

bool ArmBlobConverterAcc::ConvertsFromMat(MatType mat_type) {
    if (!blob_) {
        return false;
    }
    const BlobDesc& desc = blob_->GetBlobDesc();
    const bool plain = desc.data_format == DATA_FORMAT_NCHW;
    // A plain int32 blob can be filled only by copying. The float conversion in ConvertPlainInt32
    // works towards the mat, so NCHW_FLOAT is not accepted in this direction.
    if (desc.data_type == DATA_TYPE_INT32 && plain) {
        return mat_type == NC_INT32;
    }
    // Plain int8 holds no scales to quantise by; only its raw test mat fills it.
    if ((plain && desc.data_type != DATA_TYPE_FLOAT && desc.data_type != DATA_TYPE_BFP16) ||
        (HoldsPlainInt8(blob_) && mat_type != RESERVED_INT8_TEST)) {
        return false;
    }
    const auto& routines = GetBlobConvertFuncMap();
    auto it = routines.find(GetUniqueBlobConvertKey(mat_type, desc.data_type, MAT_TO_BLOB));
    return it != routines.end() && it->second;
}

Status ArmBlobConverterAcc::Convert(Mat& image, const MatConvertParam& param, BlobConvertDirection direction) {
    const bool to_mat = direction == BLOB_TO_MAT;
    const char* null_blob = to_mat ? "input/output blob is null" : "input/output blob_ is null";
    if (!blob_) {
        return Status(KRNERR_NULL_PARAM, null_blob);
    }
    const BlobDesc& desc = blob_->GetBlobDesc();
    // The dims are validated before any size is computed from them, because Count and ShapeOf
    // below multiply them without a check of their own.
    if (!ValidShape(desc.dims)) {
        return Status(KRNERR_PARAM_ERR, "blob converter param is invalid!");
    }
    // As the default converter: an empty blob has nothing to convert, and a
    // blob or mat without memory is refused before anything is read.
    if (DimsVectorUtils::Count(desc.dims) == 0) {
        return Status();
    }
    if (!blob_->GetHandle().base) {
        return Status(KRNERR_NULL_PARAM, null_blob);
    }
    if (!image.GetData()) {
        return Status(KRNERR_NULL_PARAM, "input/output mat is null");
    }
    const BlobShape shape = ShapeOf(desc.dims);
    char* data = GetBlobHandlePtr(blob_->GetHandle());
    const MatType mat_type = image.GetMatType();
    // The tables have to be ready before the routine is called, as it receives them by reference
    // and applies them unchanged. Filling a blob from the raw int8 test mat is the exception, so
    // that also works for a blob without scales.
    if (desc.data_type == DATA_TYPE_INT8 && (to_mat || mat_type != RESERVED_INT8_TEST)) {
        RETURN_ON_NEQ(MergeInt8Tables(param, shape.channel, shape.padded_channels, to_mat, mat_type), KRN_OK);
    }
    if (desc.data_type == DATA_TYPE_INT32 && desc.data_format == DATA_FORMAT_NCHW) {
        return ConvertPlainInt32(image, param, reinterpret_cast<int32_t*>(data), shape, to_mat);
    }
    // A packed int32 blob read as floats (ids a model outputs): its values
    // through a plain copy, as from an NCHW one.
    if (desc.data_type == DATA_TYPE_INT32 && to_mat && mat_type == NCHW_FLOAT) {
        std::vector<int32_t> plain(static_cast<size_t>(shape.batch) * shape.channel * shape.plane_size);
        MovePlainAndPacked(false, plain.data(), reinterpret_cast<int32_t*>(data), shape);
        return ConvertPlainInt32(image, param, plain.data(), shape, true);
    }
    // An NCHW float or bfloat16 blob is converted through a packed copy.
    RawBuffer packed;
    char* blob_data = data;
    if (desc.data_format == DATA_FORMAT_NCHW) {
        if (desc.data_type != DATA_TYPE_FLOAT && desc.data_type != DATA_TYPE_BFP16) {
            return RefuseNchwType(to_mat, desc.data_type);
        }
        const int element = desc.data_type == DATA_TYPE_FLOAT ? static_cast<int>(sizeof(float))
                                                              : static_cast<int>(sizeof(bfp16_struct));
        packed = RawBuffer(shape.plane_size * shape.padded_channels * shape.batch * element);
        blob_data = packed.data<char>();
    }
    // Only reading needs the blob's values in the packed copy beforehand. When the blob is being
    // filled, the routine writes the copy and the values move to the blob afterwards.
    if (to_mat && blob_data != data) {
        MovePlainAndPacked(desc.data_type, true, data, blob_data, shape);
    }
    // The lookup comes before anything is written to the blob or the mat, so an unsupported pair
    // leaves both unchanged.
    RETURN_ON_NEQ(GetBlobConvertFunc(mat_type, desc.data_type, direction, convert_routine_), KRN_OK);
    Status status = convert_routine_(image, blob_data, param, desc.dims, shape.plane_size, shape.padded_channels,
                                     int8_scale_table_, int8_bias_table_);
    if (!to_mat && blob_data != data) {
        MovePlainAndPacked(desc.data_type, false, data, blob_data, shape);
    }
    return status;
}

// Gives each blob a converter with its own int8 tables. The converter works through the blob
// pointer it is given, so the blob has to outlive it.
std::shared_ptr<BlobConverterAcc> ArmBlobConverterAccCreater::CreateBlobConverterAcc(Blob* blob) {
    return std::make_shared<ArmBlobConverterAcc>(blob);
}

}  // namespace krni
