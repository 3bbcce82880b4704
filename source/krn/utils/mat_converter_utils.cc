/*
 * Holds the groundwork for image operations on mats: destination allocation, resize and
 * interpolation tables, affine inversion and facts about mat types. For a resize, GetResizeBuf or
 * GetResizeBufNearset allocates one block and fills it once per axis; both take their sample
 * positions from SourcePosition and differ in storing weights or masks. The functions keep no
 * state between calls, and the resize block belongs to the caller.
 */
#include "krn/utils/mat_converter_utils.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// Round half away from zero, saturated to the short range.
short SaturateRoundToShort(float value) {
    // The cast below truncates toward zero, so adding half with the value's sign rounds: 2.5
    // becomes 3 and -2.5 becomes -3. Clamping comes before the cast because converting a float
    // outside the int range is undefined.
    float v = value + (value >= 0.0f ? 0.5f : -0.5f);
    v = v < -32768.0f ? -32768.0f : (v > 32767.0f ? 32767.0f : v);
    return static_cast<short>(static_cast<int>(v));
}

// Source sample sx and its fraction fx of destination index i, kept inside
// [0, border - 2] with fx in [0, 1].
void SourcePosition(int i, double scale, int border, int* sx, float* fx) {
    // Pixel centres are aligned, hence the two halves. At scale 2, index 0 maps to 0.5, giving
    // sample 0 and fraction 0.5; at scale 0.5 it maps to -0.25, which floors to -1 and is clamped
    // to sample 0, fraction 0.
    float f = static_cast<float>((i + 0.5) * scale - 0.5);
    int s = static_cast<int>(floorf(f));
    f -= s;
    if (s < 0) {
        s = 0;
        f = 0.0f;
    }
    // Readers blend samples sx and sx + 1, so sx stops one short of the last. With border 4, a
    // position of 3.2 becomes sx 2 with fraction 1, which selects sample 3 and never touches
    // sample 4.
    if (s >= border - 1) {
        s = border - 2;
        f = 1.0f;
    }
    *sx = s;
    *fx = f;
}

}  // namespace

Status AllocateMatIfEmpty(Mat& dst, const DimsVector& dims) {
    // A mat that has data is kept whatever its dims are; comparing sizes is the caller's job.
    if (dst.GetData()) {
        return Status();
    }
    dst = Mat(dst.GetDeviceType(), dst.GetMatType(), dims);
    // A mat with a zero dim rightly has no data, so only a non-zero element count makes this a
    // failure.
    if (!dst.GetData() && DimsVectorUtils::Count(dims) != 0) {
        LOGE("dst mat allocation failed: device type %d, mat type %d\n", static_cast<int>(dst.GetDeviceType()),
             static_cast<int>(dst.GetMatType()));
        return Status(KRNERR_PARAM_ERR, "dst mat allocation failed");
    }
    return Status();
}

Status CheckMatConverterParams(Mat& src, Mat& dst, bool check_same_device) {
    if (!src.GetData()) {
        return Status(KRNERR_NULL_PARAM, "input mat is null");
    }
    if (check_same_device && src.GetDeviceType() != dst.GetDeviceType()) {
        return Status(KRNERR_PARAM_ERR, "src and dst mat type must be same");
    }
    return AllocateMatIfEmpty(dst, dst.GetDims());
}

void CalculatePositionAndRatio(int length, double scale, int border, int channel, int* position, short* ratio) {
    for (int i = 0; i < length; ++i) {
        int sx = 0;
        float fx = 0.0f;
        SourcePosition(i, scale, border, &sx, &fx);
        position[i] = sx * channel;
        // A fraction of 0.25 gives the weights 1536 and 512, where 2048 stands for 1.
        ratio[2 * i] = SaturateRoundToShort((1.0f - fx) * 2048.0f);
        ratio[2 * i + 1] = SaturateRoundToShort(fx * 2048.0f);
    }
}

void CalculatePositionAndMask(int length, double scale, int border, int channel, int* position, unsigned char* mask) {
    for (int i = 0; i < length; ++i) {
        int sx = 0;
        float fx = 0.0f;
        SourcePosition(i, scale, border, &sx, &fx);
        position[i] = sx * channel;
        // A tie goes to the lower sample: halving an axis gives fraction 0.5 throughout, so
        // position[i] itself is taken.
        mask[i] = fx <= 0.5f ? 255 : 0;
    }
}

namespace {

// Allocates the table block of a w x h destination; null for an empty one.
int* AllocateResizeBuf(int w, int h) {
    if (w <= 0 || h <= 0) {
        return nullptr;
    }
    // Offsets take w + h ints and the 16-bit weights, two per index, take as much again: 4 x 2
    // needs 24 + 24 = 48 bytes. The sum is widened to size_t first so it cannot overflow int.
    return static_cast<int*>(std::malloc(sizeof(int) * 2 * (static_cast<size_t>(w) + static_cast<size_t>(h))));
}

}  // namespace

void GetResizeBuf(int src_w, int src_h, int w, int h, int channel, int** buf) {
    *buf = AllocateResizeBuf(w, h);
    // Null covers both an empty destination and a failed malloc, so callers must test *buf before
    // using the tables.
    if (!*buf) {
        return;
    }
    int* xofs = *buf;
    int* yofs = xofs + w;
    short* ialpha = reinterpret_cast<short*>(yofs + h);
    short* ibeta = ialpha + 2 * w;
    // The scale is source samples per destination sample. Column offsets are multiplied by channel
    // to index interleaved pixels, while the row table passes 1 and holds plain row numbers.
    CalculatePositionAndRatio(w, static_cast<double>(src_w) / w, src_w, channel, xofs, ialpha);
    CalculatePositionAndRatio(h, static_cast<double>(src_h) / h, src_h, 1, yofs, ibeta);
}

void GetResizeBufNearset(int src_w, int src_h, int w, int h, int channel, int** buf) {
    *buf = AllocateResizeBuf(w, h);
    if (!*buf) {
        return;
    }
    int* xofs = *buf;
    int* yofs = xofs + w;
    unsigned char* mask_x = reinterpret_cast<unsigned char*>(yofs + h);
    // The vertical masks start at the same byte where the bilinear layout puts its vertical
    // weights, though only w of the 4w bytes before them are filled.
    unsigned char* mask_y = mask_x + 4 * static_cast<size_t>(w);
    CalculatePositionAndMask(w, static_cast<double>(src_w) / w, src_w, channel, xofs, mask_x);
    CalculatePositionAndMask(h, static_cast<double>(src_h) / h, src_h, 1, yofs, mask_y);
}

void InitInterTab1D(float* tab, int tab_size) {
    const float scale = 1.0f / tab_size;
    for (int i = 0; i < tab_size; ++i) {
        const float x = i * scale;
        // With tab_size 4, entry 1 has x = 0.25 and stores 0.75, 0.25. x stays below 1, since that
        // would be the next sample at x = 0.
        tab[2 * i] = 1.0f - x;
        tab[2 * i + 1] = x;
    }
}

void WarpAffineMatrixInverse(const float (*transform)[3], double* inverse) {
    const double a = transform[0][0], b = transform[0][1], c = transform[0][2];
    const double d = transform[1][0], e = transform[1][1], f = transform[1][2];
    double det = a * e - b * d;
    det = det != 0.0 ? 1.0 / det : 0.0;
    const double a11 = e * det, a22 = a * det;
    const double a12 = -b * det, a21 = -d * det;
    inverse[0] = a11;
    inverse[1] = a12;
    // The offset is the inverted 2 x 2 part applied to the negated translation: a pure shift by c
    // = 5 gives -5 here.
    inverse[2] = -a11 * c - a12 * f;
    inverse[3] = a21;
    inverse[4] = a22;
    inverse[5] = -a21 * c - a22 * f;
}

int MatPixelChannels(MatType mat_type) {
    switch (mat_type) {
        case NGRAY:
            return 1;
        case N8UC3:
            return 3;
        case N8UC4:
            return 4;
        default:
            return 0;
    }
}

bool IsTwoPlaneMat(MatType mat_type) {
    return mat_type == NNV12 || mat_type == NNV21;
}

bool IsEightBitImageMat(MatType mat_type) {
    return MatPixelChannels(mat_type) > 0 || IsTwoPlaneMat(mat_type);
}

size_t MatImageBytes(MatType mat_type, int width, int height) {
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    return IsTwoPlaneMat(mat_type) ? pixels * 3 / 2 : pixels * MatPixelChannels(mat_type);
}

int GetMatElementSize(Mat* mat) {
    if (!mat) {
        return 0;
    }
    switch (mat->GetMatType()) {
        case NCHW_FLOAT:
        case NC_INT32:
            return 4;
        // An element is one channel value, not a pixel, so N8UC3 gives 1 although its pixel takes
        // 3 bytes.
        case N8UC3:
        case N8UC4:
        case NGRAY:
        case NNV21:
        case NNV12:
        case RESERVED_INT8_TEST:
            return 1;
        case RESERVED_BFP16_TEST:
        case RESERVED_FP16_TEST:
            return 2;
        default:
            return 0;
    }
}

DataType GetNetResourceDataType(NetResource* resource) {
    if (!resource) {
        return DATA_TYPE_FLOAT;
    }
    for (auto& entry : resource->layer_resources) {
        // Resources of other layer kinds cast to null and are skipped; the first convolution with
        // half weights settles the answer.
        auto conv = std::dynamic_pointer_cast<ConvLayerResource>(entry.second);
        if (conv && conv->filter_handle.GetDataType() == DATA_TYPE_HALF) {
            return DATA_TYPE_HALF;
        }
    }
    return DATA_TYPE_FLOAT;
}

}  // namespace krni
