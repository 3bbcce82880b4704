/*
 * Checks the arguments of image operations on mats, settles the destination's size and forwards
 * the work to a device's converter. A typical call runs CheckMatPair, then derives the size and
 * lets FitDst compare or replace the destination, then AllocateMatIfEmpty makes sure there is
 * data, and finally WithAcc runs the operation on a converter. A failing step returns its status
 * at once, so the converter sees only arguments that passed. GetMatByteSize stands apart: it
 * computes sizes from type and dims and needs no converter.
 */
#include "krn/utils/mat_utils.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>

#include "krn/core/macro.h"
#include "krn/core/mat_converter_acc.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/mat_converter_utils.h"

namespace krni {

namespace {

// Device type whose converters accept differing source and destination mat
// types for resize and crop.
const DeviceType kMixedMatTypeDevice = static_cast<DeviceType>(0x1040);

Status IncompatibleSize() {
    return Status(KRNERR_PARAM_ERR,
                  "Incompatible param and dst size.\n \tSet compatible param and dst size, or set dst mat data to "
                  "null and let krn infer dst size.");
}

// Runs op on a new mat converter of the device type; 0x3003 without one.
template <typename Op>
Status WithAcc(DeviceType type, Op op) {
    // The local shared_ptr keeps the converter alive until op returns, and op's status is passed
    // on unchanged.
    std::shared_ptr<MatConverterAcc> acc = MatConverterManager::Shared()->CreateMatConverterAcc(type);
    if (!acc) {
        return Status(KRNERR_NO_CONVERTER, "image converter is nil, check device type");
    }
    return op(*acc);
}

bool IsCpuDevice(DeviceType type) {
    return type == DEVICE_NAIVE || type == DEVICE_ARM;
}

// The destination size an operation asks for; sizes past the int range are refused.
Status CheckDstExtent(int64_t height, int64_t width) {
    // Only the upper bound is tested. CopyMakeBorder has by then refused negative borders and an
    // empty source, so its sums are positive.
    if (height > INT_MAX || width > INT_MAX) {
        return Status(KRNERR_PARAM_ERR, "dst size out of range");
    }
    return Status();
}

// Keeps dst when it has data of the asked size, else makes it a new mat of
// (src batch, src channels, height, width).
Status FitDst(Mat& src, Mat& dst, int height, int width) {
    // A matching size is accepted even when dst has no data yet, which is why callers follow this
    // with AllocateMatIfEmpty.
    if (dst.GetHeight() == height && dst.GetWidth() == width) {
        return Status();
    }
    // Existing data is never replaced: a caller that supplied a buffer of another size gets an
    // error, not a silently different mat.
    if (dst.GetData()) {
        return IncompatibleSize();
    }
    // Batch and channels come from the source, but device and mat type stay those of dst, so a
    // destination type that differs from the source's survives.
    dst = Mat(dst.GetDeviceType(), dst.GetMatType(), {src.GetBatch(), src.GetChannel(), height, width});
    return Status();
}

int DstChannels(ColorConversionType type) {
    switch (type) {
        case CVT_NV12_TO_BGR:
        case CVT_NV21_TO_BGR:
            return 3;
        case CVT_NV12_TO_BGRA:
        case CVT_NV21_TO_BGRA:
            return 4;
        // Any type other than the four YUV ones above counts as one channel. CvtColor has already
        // limited the type to its accepted range.
        default:
            return 1;
    }
}

}  // namespace

Status CheckMatPair(Mat& src, Mat& dst, bool check_device_type, bool check_mat_type) {
    if (check_device_type && src.GetDeviceType() != dst.GetDeviceType()) {
        return Status(KRNERR_PARAM_ERR, "src and dst DeviceType not equal");
    }
    if (check_mat_type && src.GetMatType() != dst.GetMatType()) {
        return Status(KRNERR_PARAM_ERR, "src and dst MatType not equal");
    }
    // Resize divides by these sides when it derives scales, so zero must be stopped here.
    if (src.GetWidth() <= 0 || src.GetHeight() <= 0) {
        return Status(KRNERR_INVALID_SIZE, "src size is zero or negnative");
    }
    return Status();
}

Status MatUtils::Copy(Mat& src, Mat& dst, void* command_queue) {
    // The device check is off because copying between devices is allowed; mat types must still
    // match, as no conversion takes place.
    RETURN_ON_NEQ(CheckMatPair(src, dst, false, true), KRN_OK);
    // dst needs its dims set even when it has no data, since they are compared here and then used
    // for the allocation.
    if (!DimsVectorUtils::Equal(src.GetDims(), dst.GetDims())) {
        return Status(KRNERR_PARAM_ERR, "src and dst dims not equal");
    }
    // Two different non-CPU devices are refused: one converter has to serve both sides, and it is
    // picked from the non-CPU one.
    if (src.GetDeviceType() != dst.GetDeviceType() && !IsCpuDevice(src.GetDeviceType()) &&
        !IsCpuDevice(dst.GetDeviceType())) {
        return Status(KRNERR_PARAM_ERR, "src and dst DeviceType need be equal or one is device cpu");
    }
    // A copy from ARM to another device uses that device's converter, and so does the way back.
    // When both sides are CPU devices the destination's type decides, so NAIVE to ARM uses the ARM
    // one.
    const DeviceType device = IsCpuDevice(src.GetDeviceType()) ? dst.GetDeviceType() : src.GetDeviceType();
    RETURN_ON_NEQ(AllocateMatIfEmpty(dst, dst.GetDims()), KRN_OK);
    return WithAcc(device, [&](MatConverterAcc& acc) { return acc.Copy(src, dst, command_queue); });
}

Status MatUtils::Resize(Mat& src, Mat& dst, ResizeParam param, void* command_queue) {
    // Mat types must be equal except on the device type that accepts mixed ones.
    RETURN_ON_NEQ(CheckMatPair(src, dst, true, src.GetDeviceType() != kMixedMatTypeDevice), KRN_OK);
    if (param.scale_w > 0 && param.scale_h > 0) {
        // roundf takes halves away from zero: a height of 5 at scale 0.5 gives 2.5 and so 3 rows.
        // The converter still receives the scale as given, 0.5, and not 3 / 5.
        const float height = roundf(static_cast<float>(src.GetHeight()) * param.scale_h);
        const float width = roundf(static_cast<float>(src.GetWidth()) * param.scale_w);
        // Compared as floats first: a cast of a value past the int range is undefined.
        if (!(height < 2147483648.0f) || !(width < 2147483648.0f)) {
            return Status(KRNERR_PARAM_ERR, "dst size out of range");
        }
        RETURN_ON_NEQ(FitDst(src, dst, static_cast<int>(height), static_cast<int>(width)), KRN_OK);
    } else {
        // Reached when either scale is not positive. The destination's size then has to be usable,
        // whether or not it has data.
        if (dst.GetWidth() < 1 || dst.GetHeight() < 1) {
            return Status(KRNERR_PARAM_ERR, "both dsize and param scale have zero or negnative value");
        }
        // Both scales are overwritten, even if one of them was positive. A source 100 wide and a
        // destination 50 wide give scale_w 0.5.
        param.scale_w = static_cast<float>(static_cast<double>(dst.GetWidth()) / src.GetWidth());
        param.scale_h = static_cast<float>(static_cast<double>(dst.GetHeight()) / src.GetHeight());
    }
    // Needed on both paths: FitDst may have accepted a destination without data, and the path that
    // derives the scales has not allocated anything.
    RETURN_ON_NEQ(AllocateMatIfEmpty(dst, dst.GetDims()), KRN_OK);
    return WithAcc(src.GetDeviceType(),
                   [&](MatConverterAcc& acc) { return acc.Resize(src, dst, param, command_queue); });
}

Status MatUtils::Crop(Mat& src, Mat& dst, CropParam param, void* command_queue) {
    RETURN_ON_NEQ(CheckMatPair(src, dst, true, src.GetDeviceType() != kMixedMatTypeDevice), KRN_OK);
    // One side below 1 is enough to take both from the destination: a request of 20 x 0 with a 64
    // x 48 destination crops 64 x 48.
    if (param.width < 1 || param.height < 1) {
        if (dst.GetWidth() < 1 || dst.GetHeight() < 1) {
            return Status(KRNERR_PARAM_ERR, "both dsize and param size have zero or negnative value");
        }
        param.width = dst.GetWidth();
        param.height = dst.GetHeight();
    } else {
        // Here the request rules, and a destination that already has data must match it exactly.
        RETURN_ON_NEQ(FitDst(src, dst, param.height, param.width), KRN_OK);
    }
    RETURN_ON_NEQ(AllocateMatIfEmpty(dst, dst.GetDims()), KRN_OK);
    return WithAcc(src.GetDeviceType(), [&](MatConverterAcc& acc) { return acc.Crop(src, dst, param, command_queue); });
}

Status MatUtils::WarpAffine(Mat& src, Mat& dst, WarpAffineParam param, void* command_queue) {
    RETURN_ON_NEQ(CheckMatPair(src, dst, true, true), KRN_OK);
    // The source's dims apply only when dst has no data. A destination with data keeps its own
    // size, which is not compared with the source's.
    RETURN_ON_NEQ(AllocateMatIfEmpty(dst, src.GetDims()), KRN_OK);
    return WithAcc(src.GetDeviceType(),
                   [&](MatConverterAcc& acc) { return acc.WarpAffine(src, dst, param, command_queue); });
}

Status MatUtils::CvtColor(Mat& src, Mat& dst, ColorConversionType type, void* command_queue) {
    RETURN_ON_NEQ(CheckMatPair(src, dst, true, false), KRN_OK);
    // The test relies on the enum's numeric order, so a conversion added to the enum must lie
    // between these two to be accepted.
    if (type < CVT_NV12_TO_BGR || type > CVT_RGBA_TO_GRAY) {
        return Status(KRNERR_PARAM_ERR, "color conversion type not supported");
    }
    const int channels = DstChannels(type);
    if (dst.GetData()) {
        // Unlike FitDst, this accepts a destination larger than needed in width, height or
        // channels and refuses only a smaller one.
        if (dst.GetWidth() < src.GetWidth() || dst.GetHeight() < src.GetHeight() || dst.GetChannel() < channels) {
            return Status(KRNERR_PARAM_ERR, "cvt color dst size too small");
        }
    } else {
        DimsVector dims = src.GetDims();
        // Index 1 is the channel dim. Batch, height and width stay the source's, so an NV12 source
        // converted to BGRA gets 4 here.
        dims[1] = channels;
        RETURN_ON_NEQ(AllocateMatIfEmpty(dst, dims), KRN_OK);
    }
    return WithAcc(src.GetDeviceType(),
                   [&](MatConverterAcc& acc) { return acc.CvtColor(src, dst, type, command_queue); });
}

Status MatUtils::ResizeAndPaste(Mat& src, Mat& dst, ResizeParam param, PasteParam paste_param, void* command_queue) {
    RETURN_ON_NEQ(CheckMatPair(src, dst, true, src.GetDeviceType() != kMixedMatTypeDevice), KRN_OK);
    // dst reaches the converter as the caller passed it: no size is inferred and no data allocated
    // on this path.
    return WithAcc(src.GetDeviceType(), [&](MatConverterAcc& acc) {
        return acc.ResizeAndPaste(src, dst, param, paste_param, command_queue);
    });
}

Status MatUtils::ConcatMatWithBatch(std::vector<Mat>& src_vec, Mat& dst, void* command_queue) {
    if (src_vec.empty()) {
        return Status(KRNERR_PARAM_ERR, "input mat vector size is 0");
    }
    // The first mat is the reference for the others. Batch is the one dim left uncompared, because
    // it is the one being joined and may differ.
    const Mat& first = src_vec[0];
    for (const Mat& mat : src_vec) {
        if (mat.GetDeviceType() != first.GetDeviceType()) {
            return Status(KRNERR_PARAM_ERR, "the device type of input mat vector is not same");
        }
        if (mat.GetMatType() != first.GetMatType()) {
            return Status(KRNERR_PARAM_ERR, "the mat type of input mat vector is not same");
        }
        if (mat.GetChannel() != first.GetChannel()) {
            return Status(KRNERR_PARAM_ERR, "the channel of input mat vector is not same");
        }
        if (mat.GetHeight() != first.GetHeight()) {
            return Status(KRNERR_PARAM_ERR, "the height of input mat vector is not same");
        }
        if (mat.GetWidth() != first.GetWidth()) {
            return Status(KRNERR_PARAM_ERR, "the width of input mat vector is not same");
        }
    }
    // The checks above cover the inputs; dst is handed on without being compared or allocated.
    return WithAcc(first.GetDeviceType(),
                   [&](MatConverterAcc& acc) { return acc.ConcatMatWithBatch(src_vec, dst, command_queue); });
}

Status MatUtils::GetMatByteSize(MatType mat_type, const DimsVector& dims, int64_t& byte_size) {
    // A negative count is how CheckedCount reports dims it cannot count, so it is turned into an
    // error before any size is computed.
    const int64_t count = DimsVectorUtils::CheckedCount(dims);
    if (count < 0) {
        return Status(KRNERR_PARAM_ERR, "mat byte size out of range");
    }
    // N images of H x W pixels, the plane being every dim after the channels.
    const int64_t pixels =
        DimsVectorUtils::CheckedProduct({DimsFunctionUtils::GetDim(dims, 0), DimsVectorUtils::CheckedCount(dims, 2)});
    // Both counts are at most INT_MAX + 1: no product below overflows.
    int64_t bytes = 0;
    switch (mat_type) {
        case N8UC3:
            // Image types take their channels from the type and ignore dim 1. Dims {2, 3, 4, 5}
            // give 2 x 20 = 40 pixels and 120 bytes here.
            bytes = pixels * 3;
            break;
        case N8UC4:
            bytes = pixels * 4;
            break;
        case NGRAY:
            bytes = pixels;
            break;
        case NNV21:
        case NNV12: {
            const int h = DimsFunctionUtils::GetDim(dims, 2);
            const int w = DimsFunctionUtils::GetDim(dims, 3);
            // Chroma is stored at half size in both directions, so odd sides have no exact layout.
            // Even sides also keep the division by 2 below exact: 4 x 2 pixels give 12 bytes.
            if (h % 2 != 0 || w % 2 != 0) {
                LOGE("invaild width or height for YUV (need to be even): %d x %d\n", h, w);
                return Status(KRNERR_PARAM_ERR, "invaild width or height for YUV");
            }
            bytes = pixels * 3 / 2;
            break;
        }
        case NCHW_FLOAT:
        case NC_INT32:
            // These types do count dim 1: {2, 3, 4, 5} has 120 elements and takes 480 bytes.
            bytes = count * 4;
            break;
        case RESERVED_BFP16_TEST:
        case RESERVED_FP16_TEST:
            bytes = count * 2;
            break;
        case RESERVED_INT8_TEST:
            bytes = count;
            break;
        default:
            LOGE("not support this mat type: %d\n", static_cast<int>(mat_type));
            return Status(KRNERR_PARAM_ERR, "not support this mat type");
    }
    // Written only on success, so a failed call leaves the caller's value as it was.
    byte_size = bytes;
    return Status();
}

Status MatUtils::GetMatByteSize(Mat& src, int& byte_size) {
    int64_t bytes = 0;
    RETURN_ON_NEQ(GetMatByteSize(src.GetMatType(), src.GetDims(), bytes), KRN_OK);
    // The size is computed in 64 bits and narrowed after this test: 600000000 floats need
    // 2400000000 bytes, which int cannot hold.
    if (bytes > INT_MAX) {
        return Status(KRNERR_PARAM_ERR, "mat byte size out of range");
    }
    byte_size = static_cast<int>(bytes);
    return Status();
}

Status MatUtils::CopyMakeBorder(Mat& src, Mat& dst, CopyMakeBorderParam param, void* command_queue) {
    RETURN_ON_NEQ(CheckMatPair(src, dst, true, true), KRN_OK);
    if (param.top < 0 || param.bottom < 0 || param.left < 0 || param.right < 0) {
        return Status(KRNERR_PARAM_ERR, "border size is negnative");
    }
    // Widening the first operand makes the whole sum 64-bit, as three ints could overflow. A width
    // of 100 with borders 5 and 7 gives 112.
    const int64_t width = int64_t(src.GetWidth()) + param.left + param.right;
    const int64_t height = int64_t(param.top) + param.bottom + src.GetHeight();
    RETURN_ON_NEQ(CheckDstExtent(height, width), KRN_OK);
    // The casts keep the values because CheckDstExtent has just bounded both by INT_MAX.
    RETURN_ON_NEQ(FitDst(src, dst, static_cast<int>(height), static_cast<int>(width)), KRN_OK);
    RETURN_ON_NEQ(AllocateMatIfEmpty(dst, dst.GetDims()), KRN_OK);
    return WithAcc(src.GetDeviceType(),
                   [&](MatConverterAcc& acc) { return acc.CopyMakeBorder(src, dst, param, command_queue); });
}

}  // namespace krni
