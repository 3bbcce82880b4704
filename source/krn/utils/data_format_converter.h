#ifndef KRN_UTILS_DATA_FORMAT_CONVERTER_H_
#define KRN_UTILS_DATA_FORMAT_CONVERTER_H_

#include "krn/core/status.h"

namespace krni {

class Blob;

// Repacks tensors and weights between the plain layouts and the channel-blocked
// ones. Offsets of element (n, c, y, x), p = y * width + x, C4 = channel
// rounded up to 4:
//   NCHW    ((n * channel + c) * height + y) * width + x
//   NHWC    ((n * height + y) * width + x) * channel + c
//   NC4HW4  (n * C4 + 4 * (c / 4)) * HW + 4 * p + c % 4
//   NHWC4   (n * HW + p) * C4 + c
//   GOIHW16 blocks of 4 output by 4 input channels per kernel position.
// Half data moves as 16-bit `short`. Every member returns success; callers
// size the buffers.
class DataFormatConverter {
public:
    // A null dst converts src in place through a temporary buffer.
    static Status ConvertFromNCHWToNHWCFloat(float* src, float* dst, int num, int channel, int height, int width);
    static Status ConvertFromNHWCToNCHWFloat(float* src, float* dst, int num, int channel, int height, int width);

    // Source GOIHW, or GIOHW when transpose is set (deconvolution weights).
    // Padding-channel slots are not written: pass a zero-filled destination of
    // group * O4 * I4 * height * width * 16 elements.
    static Status ConvertFromGOIHWToGOIHW16Float(float* src, float* dst, int group, int input_channel,
                                                 int output_channel, int height, int width, bool transpose = false);
    static Status ConvertFromGOIHWToGOIHW16Half(short* src, short* dst, int group, int input_channel,
                                                int output_channel, int height, int width, bool transpose = false);
    static Status ConvertFromGOIHWToGOIHW16Int8(signed char* src, signed char* dst, int group, int input_channel,
                                                int output_channel, int height, int width, bool transpose = false);

    // value * scale[c] (scale[0] when scale_len is 1). The NC4HW4 results
    // write the real channels only.
    static Status ConvertFromInt8ToFloatNCHW4(signed char* src, float* dst, float* scale, int scale_len, int num,
                                              int channel, int height, int width);
    static Status ConvertFromInt8ToFloatNHWC4(signed char* src, float* dst, float* scale, int scale_len, int num,
                                              int channel, int height, int width);
    static Status ConvertFromInt8ToFloatNCHW(signed char* src, float* dst, float* scale, int scale_len, int num,
                                             int channel, int height, int width);

    static Status ConvertFromInt64ToFloatNCHW(long long* src, float* dst, int num, int channel, int height, int width);
    static Status ConvertFromInt64NHWCToFloatNCHW(long long* src, float* dst, int num, int channel, int height,
                                                  int width);

    // Writes the whole destination, 0 in the padding channels. With transpose
    // the source is ordered n, y, c, x.
    static Status ConvertFromNCHWToNCHW4Float(float* src, float* dst, int num, int channel, int height, int width,
                                              bool transpose = false);
    static Status ConvertFromNCHWToNCHW4Half(short* src, short* dst, int num, int channel, int height, int width,
                                             bool transpose = false);
    static Status ConvertFromNCHW4ToNCHWFloat(float* src, float* dst, int num, int channel, int height, int width);
    static Status ConvertFromNCHW4ToNCHWHalf(short* src, short* dst, int num, int channel, int height, int width);

    static Status ConvertFromNCHWToNHWC4Int8(signed char* src, signed char* dst, int num, int channel, int hw);
    static Status ConvertFromNHWC4ToNCHWInt8(signed char* src, signed char* dst, int num, int channel, int hw);

    // Element copy between NCHW and NHWC; direction 1 is NCHW to NHWC, 0 back.
    template <typename T>
    static Status ConvertBetweenNCHWAndNHWC(T* src, T* dst, int num, int channel, int height, int width, int direction);

    // The element copy on blobs' data, sizes from the source's dims: N =
    // dims[0], C = dims[1], H = dims[2], W = the product of the dims after
    // (1 where absent). A null dst converts the source in place. T: float,
    // int8_t, int32_t and the two-byte bfp16_struct and int16_t.
    template <typename T>
    static Status ConvertFromNCHWToNHWC(Blob* src, Blob* dst);
    template <typename T>
    static Status ConvertFromNHWCToNCHW(Blob* src, Blob* dst);
};

}  // namespace krni

#endif  // KRN_UTILS_DATA_FORMAT_CONVERTER_H_
