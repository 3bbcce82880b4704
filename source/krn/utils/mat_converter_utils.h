#ifndef KRN_UTILS_MAT_CONVERTER_UTILS_H_
#define KRN_UTILS_MAT_CONVERTER_UTILS_H_

#include <cstddef>

#include "krn/core/common.h"
#include "krn/core/mat.h"
#include "krn/core/status.h"
#include "krn/interpreter/net_resource.h"

namespace krni {

// When dst has no data, replaces it by a new mat of its device and mat type
// with `dims`; fails 0x1000 when that leaves a non-empty mat without data.
Status AllocateMatIfEmpty(Mat& dst, const DimsVector& dims);

// First step of the devices' mat operations: a source with data, equal device
// types when asked, and an allocated destination (dst's own dims).
Status CheckMatConverterParams(Mat& src, Mat& dst, bool check_same_device);

// Bilinear resize tables along one axis: position[i] is the first source
// sample times `channel`, ratio[2i], ratio[2i + 1] its two weights with 11
// fractional bits. Sources need border >= 2.
void CalculatePositionAndRatio(int length, double scale, int border, int channel, int* position, short* ratio);
// Nearest-neighbour tables: mask[i] 255 takes the sample at position[i], 0 the next one.
void CalculatePositionAndMask(int length, double scale, int border, int channel, int* position, unsigned char* mask);

// A block of 2 * (w + h) words (free it with free()): w column offsets, h row
// indices, then 2w horizontal and 2h vertical 16-bit weights (bilinear), or w
// horizontal masks and, 4w bytes after their start, h vertical masks (nearest).
void GetResizeBuf(int src_w, int src_h, int w, int h, int channel, int** buf);
void GetResizeBufNearset(int src_w, int src_h, int w, int h, int channel, int** buf);

// tab[2i] = 1 - x, tab[2i + 1] = x for x = i / tab_size.
void InitInterTab1D(float* tab, int tab_size);

// The inverse affine map, row by row (six doubles); zeros for a singular map.
void WarpAffineMatrixInverse(const float (*transform)[3], double* inverse);

// Bytes of a pixel of a one-plane 8-bit image (NGRAY 1, N8UC3 3, N8UC4 4); 0
// for every other mat type.
int MatPixelChannels(MatType mat_type);
// NV12 and NV21: a luma plane, then a half-size plane of chroma pairs.
bool IsTwoPlaneMat(MatType mat_type);
// The 8-bit image types the devices' mat kernels serve.
bool IsEightBitImageMat(MatType mat_type);
// Bytes of one width x height image of an 8-bit image type.
size_t MatImageBytes(MatType mat_type, int width, int height);
// Bytes of one element of the mat's type; 0 for an unknown type.
int GetMatElementSize(Mat* mat);

// Half when some convolution's weights are half, float otherwise (and for null).
DataType GetNetResourceDataType(NetResource* resource);

}  // namespace krni

#endif  // KRN_UTILS_MAT_CONVERTER_UTILS_H_
