/*
 * Converts images between mats in host memory: copying, resizing, cropping, affine warping, colour
 * conversion and constant borders. A supported operation first checks its parameters, mat types
 * and sizes, then hands the pixels to a kernel or row-copy helper, image by image or with the
 * batch count. Refusals are returned before the destination is written. Two-plane images are
 * treated as a full luma plane followed by a half-height chroma plane with the same row length,
 * hence their separate branches and even-size rules. The methods keep no state between calls and
 * ignore the command queue.
 */
#include "krn/device/arm/arm_mat_converter.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "krn/core/macro.h"
#include "krn/device/arm/arm_mat_util.h"
#include "krn/device/arm/arm_util.h"
#include "krn/device/cpu/cpu_mat_util.h"
#include "krn/utils/mat_converter_utils.h"

namespace krni {

namespace {

Status Refuse(const char* message) {
    return Status(KRNERR_PARAM_ERR, message);
}

// Byte view of the mat, so that offsets added to it by the callers count bytes.
uint8_t* Pixels(Mat& mat) {
    return static_cast<uint8_t*>(mat.GetData());
}

// What the kernels rely on: no negative sizes, even two-plane images (their
// chroma comes in 2 x 2 blocks) and a destination of the source's type with
// room for every source image.
Status CheckImages(Mat& src, Mat& dst) {
    for (Mat* mat : {&src, &dst}) {
        if (mat->GetBatch() < 0 || mat->GetHeight() < 0 || mat->GetWidth() < 0) {
            return Refuse("invalid mat size");
        }
        // A size of 0 passes this test; operations that cannot work with empty images check for
        // that themselves.
        if (IsTwoPlaneMat(mat->GetMatType()) && (mat->GetHeight() % 2 != 0 || mat->GetWidth() % 2 != 0)) {
            return Refuse("invaild width or height for YUV");
        }
    }
    if (src.GetMatType() != dst.GetMatType()) {
        return Refuse("src and dst MatType not equal");
    }
    // Extra destination images are allowed and not addressed, because the loops and kernels are
    // given the source's batch count. Width and height are not compared here, since what fits
    // depends on the operation.
    if (dst.GetBatch() < src.GetBatch()) {
        return Refuse("dst mat too small");
    }
    return Status();
}

// Bytes Copy moves; -1 for negative dims or a size no memory holds.
int64_t CopyBytes(Mat& mat) {
    const DimsVector dims = mat.GetDims();
    int64_t count = 1;
    for (int dim : dims) {
        // Dividing the limit by 8 leaves headroom for the multiplication by 4 that float mats need
        // below. The dim > 0 test avoids dividing by zero, and a zero dim simply makes the count
        // 0.
        if (dim < 0 || (dim > 0 && count > INT64_MAX / 8 / dim)) {
            return -1;
        }
        count *= dim;
    }
    if (IsTwoPlaneMat(mat.GetMatType())) {
        // Two-plane mats are measured from height and width, not from their channel count: two 4 x
        // 4 images take 2 * 4 * 4 * 3 / 2 = 48 bytes.
        return static_cast<int64_t>(mat.GetBatch()) * mat.GetHeight() * mat.GetWidth() * 3 / 2;
    }
    return mat.GetMatType() == NCHW_FLOAT ? count * 4 : count;
}

// Runs a kernel whose per-call tables may not fit in memory.
template <typename F>
Status RunKernel(F kernel) {
    // Just bad_alloc becomes a status; an exception of another type would pass through to the
    // caller.
    try {
        kernel();
    } catch (const std::bad_alloc&) {
        return Status(KRNERR_INST_ERR, "ArmMatConverterAcc out of memory");
    }
    return Status();
}

}  // namespace

ArmMatConverterAcc::~ArmMatConverterAcc() = default;

Status ArmMatConverterAcc::Copy(Mat& src, Mat& dst, void* command_queue) {
    RETURN_ON_NEQ(CheckMatConverterParams(src, dst, false), KRN_OK);
    const MatType mat_type = src.GetMatType();
    if (!IsEightBitImageMat(mat_type) && mat_type != NCHW_FLOAT) {
        return Refuse("ArmMatConverterAcc::Copy, convert type not support yet");
    }
    // A two-plane mat on either side brings in the full image check, which demands equal types and
    // even sizes. For other pairs the code below compares byte counts.
    if (IsTwoPlaneMat(mat_type) || IsTwoPlaneMat(dst.GetMatType())) {
        RETURN_ON_NEQ(CheckImages(src, dst), KRN_OK);
    }
    const int64_t bytes = CopyBytes(src);
    if (bytes < 0) {
        return Refuse("invalid mat size");
    }
    // An invalid destination reports -1, which is below any accepted byte count, so it is refused
    // here too. A larger destination is accepted and its tail left as it was.
    if (CopyBytes(dst) < bytes) {
        return Refuse("dst mat too small");
    }
    // memcpy must not be given null pointers even for 0 bytes, so an empty copy skips it.
    if (bytes > 0) {
        std::memcpy(dst.GetData(), src.GetData(), static_cast<size_t>(bytes));
    }
    return Status();
}

Status ArmMatConverterAcc::Resize(Mat& src, Mat& dst, ResizeParam param, void* command_queue) {
    RETURN_ON_NEQ(CheckMatConverterParams(src, dst, true), KRN_OK);
    if (dst.GetWidth() == 0 || dst.GetHeight() == 0) {
        return Status(KRNERR_INVALID_SIZE, "dst size is zero");
    }
    const MatType mat_type = src.GetMatType();
    if (!IsEightBitImageMat(mat_type)) {
        return Refuse("ArmMatConverterAcc::Resize, convert type not support yet");
    }
    if (param.type != INTERP_NEAREST && param.type != INTERP_BILINEAR) {
        return Refuse("interpolation type not support yet");
    }
    RETURN_ON_NEQ(CheckImages(src, dst), KRN_OK);
    // Chroma is stored at half resolution in both directions, so a two-plane source needs 2 x 2
    // pixels to have a single chroma pair to sample; other images need one pixel.
    const int min_size = IsTwoPlaneMat(mat_type) ? 2 : 1;
    if (src.GetWidth() < min_size || src.GetHeight() < min_size) {
        return Refuse("resize src size too small");
    }
    // Argument order is source, batch, source width and height, destination, destination width and
    // height. The kernels in both tables must share this signature.
    typedef void (*Kernel)(const uint8_t*, int, int, int, uint8_t*, int, int);
    static const Kernel kNearest[] = {ResizeNearestC1, ResizeNearestC2, ResizeNearestC3, ResizeNearestC4};
    static const Kernel kBilinear[] = {ResizeBilinearC1, ResizeBilinearC2, ResizeBilinearC3, ResizeBilinearC4};
    const bool bilinear = param.type == INTERP_BILINEAR;
    Kernel kernel = nullptr;
    if (IsTwoPlaneMat(mat_type)) {
        kernel = bilinear ? ResizeBilinearYUV420sp : ResizeNearestYUV420sp;
    } else {
        // The tables are ordered by channel count, so a three-channel mat picks index 2, the C3
        // kernel. Two-plane mats must not reach this lookup; they have their own kernels above.
        kernel = (bilinear ? kBilinear : kNearest)[MatPixelChannels(mat_type) - 1];
    }
    return RunKernel([&] {
        kernel(Pixels(src), src.GetBatch(), src.GetWidth(), src.GetHeight(), Pixels(dst), dst.GetWidth(),
               dst.GetHeight());
    });
}

Status ArmMatConverterAcc::Crop(Mat& src, Mat& dst, CropParam param, void* command_queue) {
    RETURN_ON_NEQ(CheckMatConverterParams(src, dst, true), KRN_OK);
    const MatType mat_type = src.GetMatType();
    if (!IsEightBitImageMat(mat_type)) {
        return Refuse("ArmMatConverterAcc::Crop, convert type not support yet");
    }
    // One chroma pair covers 2 x 2 pixels, so an odd origin or size would cut through a pair.
    if (IsTwoPlaneMat(mat_type) &&
        (param.top_left_x % 2 != 0 || param.top_left_y % 2 != 0 || param.width % 2 != 0 || param.height % 2 != 0)) {
        return Refuse("corp param can not be odd");
    }
    RETURN_ON_NEQ(CheckImages(src, dst), KRN_OK);
    const int src_w = src.GetWidth(), src_h = src.GetHeight();
    const int w = dst.GetWidth(), h = dst.GetHeight();
    // The sums are formed in 64 bits, because an origin near INT_MAX plus a width would overflow
    // an int and could slip past the comparison.
    if (param.top_left_x < 0 || param.top_left_y < 0 || param.width < 0 || param.height < 0 ||
        int64_t(param.top_left_x) + param.width > src_w || int64_t(param.top_left_y) + param.height > src_h) {
        return Refuse("crop param out of src range");
    }
    // The destination may be larger than the crop rectangle. The rectangle then lands in its
    // top-left corner and the remaining pixels are not written.
    if (param.width > w || param.height > h) {
        return Refuse("dst mat too small");
    }
    const size_t src_image = MatImageBytes(mat_type, src_w, src_h);
    const size_t dst_image = MatImageBytes(mat_type, w, h);
    for (int b = 0; b < src.GetBatch(); ++b) {
        const uint8_t* s = Pixels(src) + b * src_image;
        uint8_t* d = Pixels(dst) + b * dst_image;
        if (!IsTwoPlaneMat(mat_type)) {
            const int k = MatPixelChannels(mat_type);
            // Offsets and row lengths are in bytes. With k = 3, a source width of 10 and the
            // origin at x = 2, y = 1, reading starts at (1 * 10 + 2) * 3 = 36 and moves on by 30
            // bytes per row.
            MatMemcpy2D(s + (static_cast<size_t>(param.top_left_y) * src_w + param.top_left_x) * k, d,
                        param.width * k, param.height, src_w * k, w * k);
            continue;
        }
        MatMemcpy2D(s + static_cast<size_t>(param.top_left_y) * src_w + param.top_left_x, d, param.width, param.height,
                    src_w, w);
        // The chroma plane starts after src_h luma rows and has half as many rows of the same
        // length, so y is halved while x is not. For a source 8 wide and 6 high with the origin at
        // x = 2, y = 4, the offset is 48 + 8 * 4 / 2 + 2 = 66. The destination's chroma starts
        // after its full height h, not after the cropped height.
        MatMemcpy2D(s + static_cast<size_t>(src_h) * src_w + static_cast<size_t>(src_w) * param.top_left_y / 2 +
                        param.top_left_x,
                    d + static_cast<size_t>(h) * w, param.width, param.height / 2, src_w, w);
    }
    return Status();
}

Status ArmMatConverterAcc::WarpAffine(Mat& src, Mat& dst, WarpAffineParam param, void* command_queue) {
    RETURN_ON_NEQ(CheckMatConverterParams(src, dst, true), KRN_OK);
    if (dst.GetWidth() == 0 || dst.GetHeight() == 0) {
        return Status(KRNERR_INVALID_SIZE, "dst size is zero");
    }
    const MatType mat_type = src.GetMatType();
    if (!IsEightBitImageMat(mat_type)) {
        return Refuse("ArmMatConverterAcc::WarpAffine, convert type not support yet");
    }
    // Constant fill is the one border mode accepted, which is why the kernels take a single border
    // value and no mode.
    if ((param.interp_type != INTERP_NEAREST && param.interp_type != INTERP_BILINEAR) ||
        param.border_type != BORDER_FILL_CONSTANT) {
        return Refuse("warpaffine type not support yet");
    }
    RETURN_ON_NEQ(CheckImages(src, dst), KRN_OK);
    // Same argument order as the resize kernels, followed by the transform as rows of three floats
    // and the border value.
    typedef void (*Kernel)(const uint8_t*, int, int, int, uint8_t*, int, int, const float(*)[3], float);
    static const Kernel kNearest[] = {WarpAffineNearestC1, WarpAffineNearestC2, WarpAffineNearestC3,
                                      WarpAffineNearestC4};
    static const Kernel kBilinear[] = {WarpAffineBilinearC1, WarpAffineBilinearC2, WarpAffineBilinearC3,
                                       WarpAffineBilinearC4};
    const bool bilinear = param.interp_type == INTERP_BILINEAR;
    Kernel kernel = nullptr;
    if (IsTwoPlaneMat(mat_type)) {
        kernel = bilinear ? WarpAffineBilinearYUV420sp : WarpAffineNearestYUV420sp;
    } else {
        kernel = (bilinear ? kBilinear : kNearest)[MatPixelChannels(mat_type) - 1];
    }
    return RunKernel([&] {
        kernel(Pixels(src), src.GetBatch(), src.GetWidth(), src.GetHeight(), Pixels(dst), dst.GetWidth(),
               dst.GetHeight(), param.transform, param.border_val);
    });
}

Status ArmMatConverterAcc::CvtColor(Mat& src, Mat& dst, ColorConversionType type, void* command_queue) {
    RETURN_ON_NEQ(CheckMatConverterParams(src, dst, true), KRN_OK);
    typedef void (*Helper)(const uint8_t*, uint8_t*, int, int);
    struct Conversion {
        MatType src_type;
        int dst_channels;
        Helper helper;
    };
    // Indexed directly by the conversion type, so the rows must follow the order of that enum and
    // CVT_RGBA_TO_GRAY must match the last one. The BGR and RGB rows share their mat types; the
    // conversion type alone tells the channel orders apart.
    static const Conversion kConversions[] = {
        {NNV12, 3, NV12ToBGR},      {NNV12, 4, NV12ToBGRA},      {NNV21, 3, NV21ToBGR},  {NNV21, 4, NV21ToBGRA},
        {N8UC3, 1, BGRToGray},      {N8UC4, 1, BGRAToGray},      {N8UC3, 1, RGBToGray},  {N8UC4, 1, RGBAToGray},
    };
    // The range tests come first so that short-circuiting keeps an unknown type from indexing past
    // the table.
    if (type < 0 || type > CVT_RGBA_TO_GRAY || src.GetMatType() != kConversions[type].src_type) {
        return Refuse("ArmMatConverterAcc::CvtColor, color conversion type not support yet");
    }
    const Conversion& conversion = kConversions[type];
    const int batch = src.GetBatch();
    const int w = src.GetWidth(), h = src.GetHeight();
    if (batch < 0 || w < 0 || h < 0 || (IsTwoPlaneMat(conversion.src_type) && (w % 2 != 0 || h % 2 != 0))) {
        return Refuse("invaild width or height for YUV");
    }
    if (dst.GetBatch() < batch || dst.GetHeight() < h || dst.GetWidth() < w ||
        dst.GetChannel() < conversion.dst_channels) {
        return Refuse("dst mat too small");
    }
    // Batch by batch: each two-plane image holds its own chroma plane.
    const size_t src_image = MatImageBytes(conversion.src_type, w, h);
    // The step between output images follows the source's width and height: a 4 x 2 image
    // converted to three channels advances 4 * 2 * 3 = 24 bytes.
    const size_t dst_image = static_cast<size_t>(w) * h * conversion.dst_channels;
    for (int b = 0; b < batch; ++b) {
        // These helpers take height before width, the reverse of the resize and warp kernels.
        conversion.helper(Pixels(src) + b * src_image, Pixels(dst) + b * dst_image, h, w);
    }
    return Status();
}

// Refused without looking at the mats, as is the batch concatenation below.
Status ArmMatConverterAcc::ResizeAndPaste(Mat& src, Mat& dst, ResizeParam param, PasteParam paste_param,
                                          void* command_queue) {
    return Refuse("arm not support ResizeAndPaste conversion");
}

Status ArmMatConverterAcc::ConcatMatWithBatch(std::vector<Mat>& src_vec, Mat& dst, void* command_queue) {
    return Refuse("arm not support ConcatMatWithBatch conversion");
}

Status ArmMatConverterAcc::CopyMakeBorder(Mat& src, Mat& dst, CopyMakeBorderParam param, void* command_queue) {
    RETURN_ON_NEQ(CheckMatConverterParams(src, dst, true), KRN_OK);
    const MatType mat_type = src.GetMatType();
    // Also the number of bytes per pixel in the calls below, since the channels are 8 bits wide; 0
    // marks a type this operation cannot pad.
    const int k = MatPixelChannels(mat_type);
    if (k == 0) {
        return Refuse("CopyMakeBorder mat type not support yet");
    }
    if (param.border_type != BORDER_FILL_CONSTANT) {
        return Refuse("CopyMakeBorder border type not support yet");
    }
    RETURN_ON_NEQ(CheckImages(src, dst), KRN_OK);
    const int src_w = src.GetWidth(), src_h = src.GetHeight();
    const int w = dst.GetWidth(), h = dst.GetHeight();
    // The padding routine fills exactly top + H + bottom rows of left + W + right pixels.
    if (param.top < 0 || param.bottom < 0 || param.left < 0 || param.right < 0 ||
        int64_t(param.top) + src_h + param.bottom != h || int64_t(param.left) + src_w + param.right != w) {
        return Refuse("dst mat too small");
    }
    // One byte fills the border in each channel, so a border of differing channel values cannot be
    // expressed.
    const uint8_t pad = BorderValueByte(param.border_val);
    const size_t src_image = MatImageBytes(mat_type, src_w, src_h);
    const size_t dst_image = MatImageBytes(mat_type, w, h);
    for (int b = 0; b < src.GetBatch(); ++b) {
        // Horizontal sizes are passed in bytes and vertical ones in rows. Four three-channel
        // pixels with left 1 and right 2 make 3 + 12 + 6 = 21 bytes, exactly the destination row
        // of 7 * 3; the equality check above guarantees this match.
        MatMemcpy2DWithPadding(Pixels(src) + b * src_image, Pixels(dst) + b * dst_image, src_w * k, src_h, src_w * k,
                               w * k, param.top, param.bottom, param.left * k, param.right * k, pad);
    }
    return Status();
}

std::shared_ptr<MatConverterAcc> ArmMatConverterAccCreater::CreateMatConverterAcc() {
    return std::make_shared<ArmMatConverterAcc>();
}

// The constructor of this static object runs at load time and ties the creater to DEVICE_ARM.
TypeMatConverterAccRegister<ArmMatConverterAccCreater> g_mat_converter_Arm(DEVICE_ARM);

}  // namespace krni
