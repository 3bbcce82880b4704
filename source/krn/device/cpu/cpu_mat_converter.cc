/*
 * Runs image operations on host mats: copy, resize, crop, affine warp, colour conversion and
 * constant borders. Each supported operation checks types, sizes and parameters before it touches
 * pixels, because the kernels receive bare pointers and dimensions. Images of a batch lie back to
 * back, and their strides follow the mat type or the conversion rather than dims[1]. Two-plane
 * images take kernels of their own or a second pass for chroma. The work is finished when a method
 * returns, and command_queue is not used.
 */
#include "krn/device/cpu/cpu_mat_converter.h"

#include <cstdint>
#include <cstring>

#include "krn/core/macro.h"
#include "krn/device/cpu/cpu_mat_util.h"
#include "krn/utils/mat_converter_utils.h"
#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

namespace {

uint8_t* Pixels(Mat& mat) {
    return static_cast<uint8_t*>(mat.GetData());
}

// What the kernels rely on beyond CheckMatConverterParams: no negative sizes,
// even two-plane images (their chroma comes in 2 x 2 blocks) and a destination
// with room for every source image.
Status CheckImageSizes(Mat& src, Mat& dst) {
    for (Mat* mat : {&src, &dst}) {
        if (mat->GetBatch() < 0 || mat->GetHeight() < 0 || mat->GetWidth() < 0) {
            return RefuseParam("invalid mat size");
        }
        if (IsTwoPlaneMat(mat->GetMatType()) && (mat->GetHeight() % 2 != 0 || mat->GetWidth() % 2 != 0)) {
            LOGE("invaild width or height for YUV (need to be even): %d x %d\n", mat->GetHeight(), mat->GetWidth());
            return Status(KRNERR_PARAM_ERR, "invaild width or height for YUV");
        }
    }
    // A destination with more images than the source is accepted.
    if (dst.GetBatch() < src.GetBatch()) {
        return RefuseParam("dst mat too small");
    }
    return Status();
}

// Operations that keep the mat type write the source's layout into dst.
Status CheckSameImageType(Mat& src, Mat& dst) {
    if (src.GetMatType() != dst.GetMatType()) {
        return RefuseParam("src and dst MatType not equal");
    }
    return CheckImageSizes(src, dst);
}

// Bytes Copy moves: the element count of the dims (N8UC4: four channels
// whatever dims[1] says) times the element size; -1 for negative dims or a
// size no memory can hold.
int64_t CopyBytes(Mat& mat) {
    // A copy, so forcing the channel count below leaves the mat's own dims alone.
    DimsVector dims = mat.GetDims();
    if (mat.GetMatType() == N8UC4 && dims.size() > 1) {
        dims[1] = 4;
    }
    int64_t count = 1;
    for (int dim : dims) {
        // Dividing first keeps count within INT64_MAX / 8, so the final multiplication cannot
        // overflow for elements of up to 8 bytes. A zero dim skips the division and makes the
        // count 0, yet a negative dim after it still returns -1.
        if (dim < 0 || (dim > 0 && count > INT64_MAX / 8 / dim)) return -1;
        count *= dim;
    }
    const int element_size = GetMatElementSize(&mat);
    return count * (element_size > 0 ? element_size : 1);
}

}  // namespace

CpuMatConverterAcc::~CpuMatConverterAcc() = default;

// Strides and row_bytes are in bytes. Where dst_stride exceeds row_bytes, the gap at the end of a
// destination row is left as it was, which lets Crop and CopyMakeBorder write into part of a wider
// image. Source and destination rows must not overlap, as memcpy requires. With rows at 0 nothing
// is copied.
void CpuMatConverterAcc::MatMemcpy2D(const void* src, void* dst, size_t row_bytes, int rows, size_t src_stride,
                                     size_t dst_stride) {
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* d = static_cast<uint8_t*>(dst);
    for (int r = 0; r < rows; ++r) {
        std::memcpy(d + r * dst_stride, s + r * src_stride, row_bytes);
    }
}

Status CpuMatConverterAcc::Copy(Mat& src, Mat& dst, void* command_queue) {
    RETURN_ON_NEQ(CheckMatConverterParams(src, dst, false), KRN_OK);
    // One two-plane side is enough to require even sizes and enough destination images; other
    // types are held only to the byte totals below.
    if (IsTwoPlaneMat(src.GetMatType()) || IsTwoPlaneMat(dst.GetMatType())) {
        RETURN_ON_NEQ(CheckImageSizes(src, dst), KRN_OK);
    }
    const int64_t bytes = CopyBytes(src);
    if (bytes < 0) {
        return RefuseParam("invalid mat size");
    }
    // A dst with invalid dims gives -1 and so is refused here too. A larger dst is accepted, and
    // its bytes past the copied length stay unchanged.
    if (CopyBytes(dst) < bytes) {
        return RefuseParam("dst mat too small");
    }
    if (bytes > 0) {
        std::memcpy(dst.GetData(), src.GetData(), static_cast<size_t>(bytes));
    }
    return Status();
}

Status CpuMatConverterAcc::Resize(Mat& src, Mat& dst, ResizeParam param, void* command_queue) {
    RETURN_ON_NEQ(CheckMatConverterParams(src, dst, true), KRN_OK);
    // An empty target has its own status code, unlike the parameter errors that follow.
    if (dst.GetWidth() == 0 || dst.GetHeight() == 0) {
        LOGE("dst size is zero\n");
        return Status(KRNERR_INVALID_SIZE, "dst size is zero");
    }
    const MatType mat_type = src.GetMatType();
    if (!IsEightBitImageMat(mat_type)) {
        return RefuseParam("convert type not support yet");
    }
    if (param.type != INTERP_NEAREST && param.type != INTERP_BILINEAR) {
        return RefuseParam("interpolation type not support yet");
    }
    // Also rules out negative sizes before they enter the size_t arithmetic below.
    RETURN_ON_NEQ(CheckSameImageType(src, dst), KRN_OK);

    const int batch = src.GetBatch();
    const int src_w = src.GetWidth(), src_h = src.GetHeight();
    const int w = dst.GetWidth(), h = dst.GetHeight();
    // Bilinear reads two samples each way; two-plane images need that of the chroma plane.
    const int min_size = (param.type == INTERP_BILINEAR ? 2 : 1) * (IsTwoPlaneMat(mat_type) ? 2 : 1);
    // Bilinear on NNV12 needs 2 * 2 = 4 pixels each way, which leaves a 2 x 2 chroma plane;
    // nearest on N8UC3 accepts a single pixel.
    if (src_w < min_size || src_h < min_size) {
        return RefuseParam("resize src size too small");
    }

    // Bytes of one image, used as the distance from one batch image to the next. Source and
    // destination differ because their sizes do.
    const size_t src_image = MatImageBytes(mat_type, src_w, src_h);
    const size_t dst_image = MatImageBytes(mat_type, w, h);
    if (IsTwoPlaneMat(mat_type)) {
        // The bilinear kernels handle one image, so the loop advances both pointers; the nearest
        // kernels take the batch count and the start of the mat. The same split holds for the
        // packed types below.
        if (param.type == INTERP_BILINEAR) {
            for (int b = 0; b < batch; ++b) {
                ResizeBilinearYUV(Pixels(src) + b * src_image, src_w, src_h, Pixels(dst) + b * dst_image, w, h);
            }
        } else {
            ResizeNearestYUV(Pixels(src), batch, src_w, src_h, Pixels(dst), w, h);
        }
        return Status();
    }
    // Channels by the mat type: the kernels must read the rows the type lays out.
    const int channel = MatPixelChannels(mat_type);
    if (param.type == INTERP_BILINEAR) {
        for (int b = 0; b < batch; ++b) {
            ResizeBilinear(Pixels(src) + b * src_image, src_w, src_h, Pixels(dst) + b * dst_image, w, h, channel);
        }
    } else {
        ResizeNearest(Pixels(src), batch, src_w, src_h, Pixels(dst), w, h, channel);
    }
    return Status();
}

// Copies the rectangle to the top-left corner of each destination image. A larger destination
// keeps its remaining pixels, and an empty rectangle copies nothing.
Status CpuMatConverterAcc::Crop(Mat& src, Mat& dst, CropParam param, void* command_queue) {
    RETURN_ON_NEQ(CheckMatConverterParams(src, dst, true), KRN_OK);
    const MatType mat_type = src.GetMatType();
    if (!IsEightBitImageMat(mat_type)) {
        return RefuseParam("convert type not support yet");
    }
    RETURN_ON_NEQ(CheckSameImageType(src, dst), KRN_OK);
    // One chroma pair serves a 2 x 2 block of luma. An odd left edge would start in the middle of
    // a pair and exchange the two chroma components; an odd top or size would cut a block in half.
    if (IsTwoPlaneMat(mat_type) &&
        (param.top_left_x % 2 != 0 || param.top_left_y % 2 != 0 || param.width % 2 != 0 || param.height % 2 != 0)) {
        return RefuseParam("corp param can not be odd");
    }
    const int src_w = src.GetWidth(), src_h = src.GetHeight();
    const int w = dst.GetWidth(), h = dst.GetHeight();
    // The sums are taken in 64 bits: a top_left_x near INT_MAX plus a width would overflow int and
    // could slip past the comparison.
    if (param.top_left_x < 0 || param.top_left_y < 0 || param.width < 0 || param.height < 0 ||
        int64_t(param.top_left_x) + param.width > src_w || int64_t(param.top_left_y) + param.height > src_h) {
        return RefuseParam("crop param out of src range");
    }
    if (param.width > w || param.height > h) {
        return RefuseParam("dst mat too small");
    }

    const size_t src_image = MatImageBytes(mat_type, src_w, src_h);
    const size_t dst_image = MatImageBytes(mat_type, w, h);
    for (int b = 0; b < src.GetBatch(); ++b) {
        const uint8_t* s = Pixels(src) + b * src_image;
        uint8_t* d = Pixels(dst) + b * dst_image;
        if (!IsTwoPlaneMat(mat_type)) {
            const size_t ch = MatPixelChannels(mat_type);
            // The start is counted in pixels, then scaled by the channels: for N8UC3, src_w 10 and
            // corner (2, 1) it is (1 * 10 + 2) * 3 = 36 bytes, with a source stride of 30.
            MatMemcpy2D(s + (static_cast<size_t>(param.top_left_y) * src_w + param.top_left_x) * ch, d,
                        param.width * ch, param.height, src_w * ch, w * ch);
            continue;
        }
        // Luma has one byte per pixel, so widths serve directly as byte counts.
        MatMemcpy2D(s + static_cast<size_t>(param.top_left_y) * src_w + param.top_left_x, d, param.width, param.height,
                    src_w, w);
        if (param.height > 1) {
            const uint8_t* chroma = s + static_cast<size_t>(src_w) * src_h;
            // A chroma row is as many bytes wide as a luma row, but there are half as many rows,
            // so only y is halved. In an 8 x 8 source with corner (2, 4), chroma starts at 64 + 2
            // * 8 + 2 = 82. The destination's chroma follows its full w * h luma plane, not just
            // the cropped rows.
            MatMemcpy2D(chroma + static_cast<size_t>(param.top_left_y / 2) * src_w + param.top_left_x,
                        d + static_cast<size_t>(w) * h, param.width, param.height / 2, src_w, w);
        }
    }
    return Status();
}

Status CpuMatConverterAcc::WarpAffine(Mat& src, Mat& dst, WarpAffineParam param, void* command_queue) {
    RETURN_ON_NEQ(CheckMatConverterParams(src, dst, true), KRN_OK);
    const MatType mat_type = src.GetMatType();
    if (!IsEightBitImageMat(mat_type)) {
        return RefuseParam("convert type not support yet");
    }
    // Pixels mapped from outside the source can only be filled with border_val; other border modes
    // are refused.
    if ((param.interp_type != INTERP_NEAREST && param.interp_type != INTERP_BILINEAR) ||
        param.border_type != BORDER_FILL_CONSTANT) {
        return RefuseParam("warpaffine type not support yet");
    }
    RETURN_ON_NEQ(CheckSameImageType(src, dst), KRN_OK);

    const bool bilinear = param.interp_type == INTERP_BILINEAR;
    const int batch = src.GetBatch();
    const int src_w = src.GetWidth(), src_h = src.GetHeight();
    const int w = dst.GetWidth(), h = dst.GetHeight();
    if (IsTwoPlaneMat(mat_type)) {
        // The two kernels share a signature, so one call serves both modes. They take the batch
        // count themselves, whereas the packed kernels further down are called once per image.
        auto warp = bilinear ? WarpAffineBilinearYUV : WarpAffineNearestYUV;
        warp(Pixels(src), batch, src_w, src_h, Pixels(dst), w, h, param.transform, param.border_val);
        return Status();
    }
    const int channel = MatPixelChannels(mat_type);
    const size_t src_image = MatImageBytes(mat_type, src_w, src_h);
    const size_t dst_image = MatImageBytes(mat_type, w, h);
    auto warp = bilinear ? WarpAffineBilinear : WarpAffineNearest;
    for (int b = 0; b < batch; ++b) {
        warp(Pixels(src) + b * src_image, src_w, src_h, channel, Pixels(dst) + b * dst_image, w, h, param.transform,
             param.border_val);
    }
    return Status();
}

Status CpuMatConverterAcc::CvtColor(Mat& src, Mat& dst, ColorConversionType type, void* command_queue) {
    RETURN_ON_NEQ(CheckMatConverterParams(src, dst, true), KRN_OK);
    // Stays invalid for a conversion the switch does not list, which the test after the switch
    // refuses. dst_channel keeps its 1 for the grey targets.
    MatType src_type = INVALID_MAT_TYPE;
    int dst_channel = 1;
    switch (type) {
        case CVT_NV12_TO_BGR:
        case CVT_NV12_TO_BGRA:
            src_type = NNV12;
            dst_channel = type == CVT_NV12_TO_BGR ? 3 : 4;
            break;
        case CVT_NV21_TO_BGR:
        case CVT_NV21_TO_BGRA:
            src_type = NNV21;
            dst_channel = type == CVT_NV21_TO_BGR ? 3 : 4;
            break;
        case CVT_BGR_TO_GRAY:
        case CVT_RGB_TO_GRAY:
            // BGR and RGB share this mat type, so the channel order is known only from the
            // conversion type, which also picks the kernel at the end.
            src_type = N8UC3;
            break;
        case CVT_BGRA_TO_GRAY:
        case CVT_RGBA_TO_GRAY:
            src_type = N8UC4;
            break;
        default:
            break;
    }
    if (src_type == INVALID_MAT_TYPE || src.GetMatType() != src_type) {
        return RefuseParam("color conversion type not support yet");
    }
    RETURN_ON_NEQ(CheckImageSizes(src, dst), KRN_OK);
    const int batch = src.GetBatch();
    const int w = src.GetWidth(), h = src.GetHeight();
    // Room is judged by the destination's channel count: NV12 to BGRA needs 4, a grey target only
    // 1.
    if (dst.GetHeight() < h || dst.GetWidth() < w || dst.GetChannel() < dst_channel) {
        return RefuseParam("dst mat too small");
    }

    if (IsTwoPlaneMat(src_type)) {
        // Each batch image holds its own chroma plane after its luma rows.
        const size_t src_image = MatImageBytes(src_type, w, h);
        // A 4 x 2 image takes 12 bytes as NV12 and 4 * 2 * 3 = 24 as BGR, so the two pointers
        // advance by different steps.
        const size_t dst_image = static_cast<size_t>(w) * h * dst_channel;
        for (int b = 0; b < batch; ++b) {
            auto convert = dst_channel == 3 ? YUVToBGR : YUVToBGRA;
            // The last argument gives the chroma order: true for NNV12, false for NNV21.
            convert(Pixels(src) + b * src_image, Pixels(dst) + b * dst_image, h, w, src_type == NNV12);
        }
        return Status();
    }
    // Packed images have no separate planes, so the batch can be converted as one tall image: 2
    // images of 480 rows become 960 rows.
    const int rows = batch * h;
    if (type == CVT_BGR_TO_GRAY || type == CVT_BGRA_TO_GRAY) {
        BGROrBGRAToGray(Pixels(src), Pixels(dst), rows, w, MatPixelChannels(src_type));
    } else {
        RGBOrRGBAToGray(Pixels(src), Pixels(dst), rows, w, MatPixelChannels(src_type));
    }
    return Status();
}

Status CpuMatConverterAcc::ResizeAndPaste(Mat& src, Mat& dst, ResizeParam param, PasteParam paste_param,
                                          void* command_queue) {
    // Refused before any argument is looked at, so dst stays untouched.
    return RefuseParam("cpu not support ResizeAndPaste conversion");
}

Status CpuMatConverterAcc::ConcatMatWithBatch(std::vector<Mat>& src_vec, Mat& dst, void* command_queue) {
    return RefuseParam("cpu not support ConcatMatWithBatch conversion");
}

// Fills the destination with the border value, then copies each source image over its inner
// rectangle, so the four margins need no code of their own.
Status CpuMatConverterAcc::CopyMakeBorder(Mat& src, Mat& dst, CopyMakeBorderParam param, void* command_queue) {
    RETURN_ON_NEQ(CheckMatConverterParams(src, dst, true), KRN_OK);
    const MatType mat_type = src.GetMatType();
    const int channel = MatPixelChannels(mat_type);
    // Zero channels means the type has no packed pixel layout to offset into.
    if (channel == 0) {
        return RefuseParam("CopyMakeBorder mat type not support yet");
    }
    if (param.border_type != BORDER_FILL_CONSTANT) {
        return RefuseParam("CopyMakeBorder border type not support yet");
    }
    RETURN_ON_NEQ(CheckSameImageType(src, dst), KRN_OK);
    const int src_w = src.GetWidth(), src_h = src.GetHeight();
    const int w = dst.GetWidth(), h = dst.GetHeight();
    // Only top and left are read; the other margins are whatever room dst leaves. A source 4 wide
    // with left 1 in a dst 8 wide gets a right margin of 3.
    if (param.top < 0 || param.left < 0 || int64_t(param.top) + src_h > h || int64_t(param.left) + src_w > w) {
        return RefuseParam("dst mat too small");
    }

    // The whole destination by its mat type: dims[1] may understate the channels.
    const size_t dst_image = MatImageBytes(mat_type, w, h);
    const size_t src_image = MatImageBytes(mat_type, src_w, src_h);
    // One byte value goes to every channel, and destination images beyond the source's batch are
    // filled as well.
    std::memset(dst.GetData(), BorderValueByte(param.border_val), dst_image * dst.GetBatch());
    for (int b = 0; b < src.GetBatch(); ++b) {
        // First inner pixel: with top 2, left 1, w 8 and 3 channels it lies (2 * 8 + 1) * 3 = 51
        // bytes into the image.
        uint8_t* d = Pixels(dst) + b * dst_image + (static_cast<size_t>(param.top) * w + param.left) * channel;
        MatMemcpy2D(Pixels(src) + b * src_image, d, static_cast<size_t>(src_w) * channel, src_h,
                    static_cast<size_t>(src_w) * channel, static_cast<size_t>(w) * channel);
    }
    return Status();
}

std::shared_ptr<MatConverterAcc> CpuMatConverterAccCreater::CreateMatConverterAcc() {
    return std::make_shared<CpuMatConverterAcc>();
}

// Runs during static initialisation and ties the creator above to DEVICE_NAIVE.
static TypeMatConverterAccRegister<CpuMatConverterAccCreater> g_mat_converter_Cpu(DEVICE_NAIVE);

}  // namespace krni
