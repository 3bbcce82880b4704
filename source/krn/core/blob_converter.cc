/*
 * Moves data between mats and one blob by checking the request and passing it to the converter of
 * the blob's device. The four public conversions go through Run, which checks the mat's byte size,
 * returns early for an empty blob, completes the scale and bias lists and only then calls the
 * chosen operation. They take the param by value, so completing its lists leaves the caller's copy
 * alone. Two free functions serve inputs held as int32 but declared otherwise: one recognises the
 * case, the other converts the floats.
 */
#include "krn/core/blob_converter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "krn/core/macro.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/mat_utils.h"

namespace krni {

// Lists that are long enough pass whatever they hold; short ones are replaced only if they change
// nothing. For 3 channels, scale {1} and bias {0} become {1, 1, 1} and {0, 0, 0}, while scale {2}
// with bias {0} is refused. One short list is enough to bring both under this rule.
Status FitScaleBiasToChannels(MatConvertParam& param, int channels, int mat_channel) {
    if (channels < 0) {
        channels = 0;
    }
    const size_t needed = static_cast<size_t>(channels);
    if (param.scale.size() >= needed && param.bias.size() >= needed) {
        return Status();
    }
    if (BlobConverter::NeedDoScaleBias(param)) {
        LOGE(
            "blob converter param is invalid, scale bias not match Mat channel,scale size: %d, bias size: %d, Mat "
            "channel: %d\n",
            static_cast<int>(param.scale.size()), static_cast<int>(param.bias.size()), mat_channel);
        return Status(KRNERR_PARAM_ERR, "blob converter param is invalid!");
    }
    param.scale.assign(needed, 1.0f);
    param.bias.assign(needed, 0.0f);
    return Status();
}

bool FillsHeldInt32ByValue(MatType mat_type, DataType declared, DataType held) {
    return mat_type == NCHW_FLOAT && held == DATA_TYPE_INT32 && declared != DATA_TYPE_INT32;
}

Status Int32MatOfValues(const Mat& floats, MatConvertParam param, const DimsVector& dims, std::shared_ptr<Mat>& ints) {
    // At least one channel, so that the modulo below never divides by zero and the lists have an
    // entry 0.
    const int channels = dims.size() < 2 ? 1 : std::max(dims[1], 1);
    RETURN_ON_NEQ(FitScaleBiasToChannels(param, channels, floats.GetChannel()), KRN_OK);
    const int64_t count = std::max<int64_t>(DimsVectorUtils::CheckedCount(dims), 0);
    // Elements per channel step, at least 1 because it is a divisor. For dims {2, 3, 4} the plane
    // is 4, so element 17 gives 17 / 4 = 4 and 4 % 3 = 1: channel 1 of the second batch.
    const int64_t plane = std::max<int64_t>(DimsVectorUtils::CheckedCount(dims, 2), 1);
    if (count > INT_MAX) {
        return Status(KRNERR_PARAM_ERR, "mat size does not match the blob");
    }
    ints = std::make_shared<Mat>(DEVICE_NAIVE, NC_INT32, dims);
    if (count == 0) {
        return Status();
    }
    const auto* source = static_cast<const float*>(floats.GetData());
    auto* target = static_cast<int32_t*>(ints->GetData());
    if (!source || !target) {
        return Status(KRNERR_PARAM_ERR, "mat size does not match the blob");
    }
    for (int64_t i = 0; i < count; ++i) {
        const int64_t channel = dims.size() < 2 ? 0 : (i / plane) % channels;
        const double value = static_cast<double>(source[i]) * param.scale[channel] + param.bias[channel];
        const double whole = std::trunc(value);
        // The range is tested before the cast, because casting NaN or a double outside int32's
        // range is undefined behaviour. So 2.9 gives 2, -2.9 gives -2 and 3e9 gives INT32_MAX.
        target[i] = std::isnan(value)       ? 0
                    : whole <= INT32_MIN    ? INT32_MIN
                    : whole >= INT32_MAX    ? INT32_MAX
                                            : static_cast<int32_t>(whole);
    }
    return Status();
}

BlobConverter::BlobConverter(Blob* blob) : blob_(blob) {
    if (blob) {
        impl_ = BlobConverterManager::Shared()->CreateBlobConverterAcc(blob);
    }
}

bool BlobConverter::NeedDoScaleBias(const MatConvertParam& param) {
    for (float s : param.scale) {
        if (!(s == 1.0f)) {
            return true;
        }
    }
    for (float b : param.bias) {
        if (!(b == 0.0f)) {
            return true;
        }
    }
    return false;
}

Status BlobConverter::CheckScaleBiasInParam(Mat& image, MatConvertParam& param, bool convert_to_mat) {
    int channels = 0;
    if (convert_to_mat) {
        if (!blob_) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        const DimsVector& dims = blob_->GetBlobDesc().dims;
        channels = dims.size() < 2 ? 1 : dims[1];
    } else {
        channels = image.GetChannel();
    }
    switch (image.GetMatType()) {
        case NCHW_FLOAT:
        case RESERVED_BFP16_TEST:
        case RESERVED_FP16_TEST:
        case RESERVED_INT8_TEST:
        case NC_INT32:
            return FitScaleBiasToChannels(param, channels, image.GetChannel());
        // Other mat types are not checked here; their lists reach the acceleration as they came.
        default:
            return Status();
    }
}

Status BlobConverter::CheckMatSize(Mat& image) {
    // Without a blob, data or elements nothing is touched; negative dims, odd
    // YUV sides and unsupported types are the acceleration's to refuse.
    if (!blob_ || !image.GetData() || DimsVectorUtils::CheckedCount(blob_->GetBlobDesc().dims) <= 0) {
        return Status();
    }
    // A conversion touches as many bytes of the mat as a mat of its type with
    // the blob's dims holds.
    int64_t needed = 0;
    if (MatUtils::GetMatByteSize(image.GetMatType(), blob_->GetBlobDesc().dims, needed) != KRN_OK) {
        return Status();
    }
    int held = 0;
    RETURN_ON_NEQ(MatUtils::GetMatByteSize(image, held), KRN_OK);
    // With NCHW_FLOAT, a mat of dims {1, 3, 2, 2} holds 48 bytes and is refused for a blob of dims
    // {1, 4, 2, 2}, which needs 64.
    if (held < needed) {
        LOGE("mat holds %d bytes, the blob needs %lld\n", held, static_cast<long long>(needed));
        return Status(KRNERR_PARAM_ERR, "mat size does not match the blob");
    }
    return Status();
}

Status BlobConverter::Run(Mat& image, MatConvertParam& param, bool convert_to_mat,
                          Status (BlobConverterAcc::*op)(Mat&, MatConvertParam, void*), void* command_queue) {
    if (!impl_) {
        return Status(KRNERR_NO_CONVERTER, "image converter is nil, check device type");
    }
    RETURN_ON_NEQ(CheckMatSize(image), KRN_OK);
    // A blob of no element has nothing to convert, and its channel count
    // alone (up to the int range beside a dim of 0) would size the scales.
    if (blob_ && DimsVectorUtils::CheckedCount(blob_->GetBlobDesc().dims) == 0) {
        return Status();
    }
    RETURN_ON_NEQ(CheckScaleBiasInParam(image, param, convert_to_mat), KRN_OK);
    // The member pointer names a virtual method, so the call reaches the override of the blob's
    // device.
    return ((*impl_).*op)(image, param, command_queue);
}

Status BlobConverter::ConvertToMat(Mat& image, MatConvertParam param, void* command_queue) {
    return Run(image, param, true, &BlobConverterAcc::ConvertToMat, command_queue);
}

Status BlobConverter::ConvertToMatAsync(Mat& image, MatConvertParam param, void* command_queue) {
    return Run(image, param, true, &BlobConverterAcc::ConvertToMatAsync, command_queue);
}

Status BlobConverter::ConvertFromMat(Mat& image, MatConvertParam param, void* command_queue) {
    return Run(image, param, false, &BlobConverterAcc::ConvertFromMat, command_queue);
}

Status BlobConverter::ConvertFromMatAsync(Mat& image, MatConvertParam param, void* command_queue) {
    return Run(image, param, false, &BlobConverterAcc::ConvertFromMatAsync, command_queue);
}

}  // namespace krni
