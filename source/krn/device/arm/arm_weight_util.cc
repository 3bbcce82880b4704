// Weight-layout converters and colour forwarders declared in arm_util.h.

#include <cstring>
#include <vector>

#include "krn/device/arm/arm_util.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {

namespace {

inline int64_t Ceil4(int64_t x) {
    return (x + 3) / 4;
}

}  // namespace

namespace {

// Walks grouped weights in source order (group, outer channel, inner channel,
// kernel position) and stores each at index(o, i, p) of its group's block of
// oc4 * ic4 * khkw * 16 floats.
template <typename Index>
void ConvertGroupedWeights(const float* src, float* dst, int group, int input_channel, int output_channel, int kh,
                           int kw, bool input_outer, Index index) {
    // group has to divide both channel counts, as the divisions drop any remainder.
    const int64_t ic = input_channel / group, oc = output_channel / group, khkw = int64_t(kh) * kw;
    const int64_t outer = input_outer ? ic : oc, inner = input_outer ? oc : ic;
    for (int64_t g = 0; g < group; ++g) {
        // Each group starts on whole blocks: with 3 outputs, 1 input and a 1x1 kernel it still
        // takes 16 floats.
        float* d = dst + g * Ceil4(oc) * Ceil4(ic) * khkw * 16;
        for (int64_t a = 0; a < outer; ++a) {
            for (int64_t b = 0; b < inner; ++b) {
                // index takes the output channel first whichever axis is outer, so the arguments
                // swap for input-first sources.
                for (int64_t p = 0; p < khkw; ++p) d[input_outer ? index(b, a, p) : index(a, b, p)] = *src++;
            }
        }
    }
}

}  // namespace

int ConvertWeightsFromGOIHWToGOIHW16(const float* src, float* dst, int group, int input_channel, int output_channel,
                                     int kh, int kw) {
    const int64_t ic4 = Ceil4(input_channel / group), khkw = int64_t(kh) * kw;
    ConvertGroupedWeights(src, dst, group, input_channel, output_channel, kh, kw, false,
                          [=](int64_t o, int64_t i, int64_t p) {
                              // For o = 5, i = 6, p = 2 with ic4 = 2 and khkw = 9: 288 + 144 + 32
                              // + 8 + 1 = 473.
                              return (o / 4) * ic4 * khkw * 16 + (i / 4) * khkw * 16 + p * 16 + (i % 4) * 4 + o % 4;
                          });
    return 0;
}

int ConvertWeightsFromGIOHWToGOHWI16(const float* src, float* dst, int group, int input_channel, int output_channel,
                                     int kh, int kw) {
    const int64_t ic4 = Ceil4(input_channel / group), khkw = int64_t(kh) * kw;
    // i needs no split into block and lane here, because the input blocks of one kernel position
    // are adjacent: i = 6 gives 24, which is block 1 (16) plus lane 2 (8).
    ConvertGroupedWeights(
        src, dst, group, input_channel, output_channel, kh, kw, true,
        [=](int64_t o, int64_t i, int64_t p) { return (o / 4) * ic4 * khkw * 16 + p * ic4 * 16 + i * 4 + o % 4; });
    return 0;
}

int ConvertWeightsFromOI3HWToOHW12(const float* src, float* dst, int input_channel, int output_channel, int kh,
                                   int kw) {
    const int64_t khkw = int64_t(kh) * kw;
    for (int64_t o = 0; o < output_channel; ++o) {
        for (int64_t i = 0; i < input_channel; ++i) {
            // Twelve slots hold 3 inputs by 4 outputs; a fourth input would land on the slots of
            // position p + 1.
            for (int64_t p = 0; p < khkw; ++p) dst[(o / 4) * khkw * 12 + p * 12 + i * 4 + o % 4] = *src++;
        }
    }
    return 0;
}

template <typename T>
int ConvertWeightsC4ToC8(T* weights, int ic, int oc) {
    const int64_t ic4 = Ceil4(ic), oc4 = Ceil4(oc);
    if (oc4 % 2 != 0) {
        return -1;
    }
    // Built in a copy because writing in place would overwrite elements not yet read. Padding
    // lanes move along: with ic4 = 1, the element o = 5, i = 2 goes from 25 to 21.
    std::vector<T> temp(static_cast<size_t>(ic4 * oc4 * 16), T());
    for (int64_t o = 0; o < 4 * oc4; ++o) {
        for (int64_t i = 0; i < 4 * ic4; ++i) {
            temp[((o / 8) * ic4 + i / 4) * 32 + (i % 4) * 8 + o % 8] =
                weights[((o / 4) * ic4 + i / 4) * 16 + (i % 4) * 4 + o % 4];
        }
    }
    std::memcpy(weights, temp.data(), temp.size() * sizeof(T));
    return 0;
}

template int ConvertWeightsC4ToC8<float>(float*, int, int);
template int ConvertWeightsC4ToC8<bfp16_struct>(bfp16_struct*, int, int);

int PackINT8Weight(const int8_t* src, int8_t* dst, int, int ic, int oc, int kh, int kw) {
    // Fewer than four inputs stay tightly packed. With a 3x3 kernel, 3 inputs give 27 bytes,
    // rounded to 32, while 5 inputs are padded to 8 and give 72, rounded to 80.
    const int64_t icr = ic < 4 ? ic : (int64_t(ic) + 3) / 4 * 4;
    const int64_t k16 = (kh * kw * icr + 15) / 16 * 16;
    std::memset(dst, 0, static_cast<size_t>(Ceil4(oc) * 4 * k16));
    for (int64_t o = 0; o < oc; ++o) {
        for (int64_t y = 0; y < kh; ++y) {
            for (int64_t x = 0; x < kw; ++x) {
                for (int64_t i = 0; i < ic; ++i) {
                    const int64_t d = (y * kw + x) * icr + i;
                    // Each 64-byte step holds one 16-byte chunk for each of four outputs. For o =
                    // 5, d = 19, k16 = 32: 128 + 64 + 16 + 3 = 211.
                    dst[(o / 4) * 4 * k16 + (d / 16) * 64 + (o % 4) * 16 + d % 16] =
                        src[((o * ic + i) * kh + y) * kw + x];
                }
            }
        }
    }
    return 0;
}

// The last argument tells the chroma order, true for NV12 and false for NV21; the 3 or 4 is the
// bytes per output pixel.
void NV12ToBGR(const uint8_t* src, uint8_t* dst, int h, int w) {
    NaiveYUVToBGROrBGRA(src, dst, 3, h, w, true);
}
void NV21ToBGR(const uint8_t* src, uint8_t* dst, int h, int w) {
    NaiveYUVToBGROrBGRA(src, dst, 3, h, w, false);
}
void NV12ToBGRA(const uint8_t* src, uint8_t* dst, int h, int w) {
    NaiveYUVToBGROrBGRA(src, dst, 4, h, w, true);
}
void NV21ToBGRA(const uint8_t* src, uint8_t* dst, int h, int w) {
    NaiveYUVToBGROrBGRA(src, dst, 4, h, w, false);
}
// The channel count comes after h and w here, but before them in the YUV helper; all are integers,
// so a swap would still compile.
void BGRToGray(const uint8_t* src, uint8_t* dst, int h, int w) {
    NaiveColorToGray(src, dst, h, w, 3, true);
}
void BGRAToGray(const uint8_t* src, uint8_t* dst, int h, int w) {
    NaiveColorToGray(src, dst, h, w, 4, true);
}
void RGBToGray(const uint8_t* src, uint8_t* dst, int h, int w) {
    NaiveColorToGray(src, dst, h, w, 3, false);
}
void RGBAToGray(const uint8_t* src, uint8_t* dst, int h, int w) {
    NaiveColorToGray(src, dst, h, w, 4, false);
}

}  // namespace krni
