#ifndef KRN_DEVICE_ARM_ARM_UTIL_H_
#define KRN_DEVICE_ARM_ARM_UTIL_H_

#include <cstddef>
#include <cstdint>

#include "krn/core/blob.h"
#include "krn/core/status.h"
#include "krn/utils/bfp16.h"
#include "krn/utils/half.h"

// Layout movers of the ARM-style device. One batch item of hw positions and c
// channels; ceil4(c) = (c + 3) / 4, up4(c) = 4 * ceil4(c):
//   NCHW    ch * hw + s
//   NHWC    s * c + ch
//   NC4HW4  (ch / 4) * hw * 4 + s * 4 + ch % 4    (float, bfp16, int32)
//   NC8HW8  (ch / 8) * hw * 8 + s * 8 + ch % 8    (half)
//   NHWC4   s * up4(c) + ch                       (int8)
// Packers leave zeros in the padding lanes; unpackers never read them. The
// functions check nothing: callers size the buffers. Element conversions:
// float -> bfp16 and float -> half truncate, the widening ones are exact.
// Template parameters: source type first, destination type second.
//
// The padding-lane rule: lanes past the channel count hold 0 after every
// kernel that writes a packed blob. Kernels that sum over whole blocks (every
// convolution class, deconvolution, the inner product) multiply those lanes
// by zero weights, so a function with f(0) not finite (log, 1 / x, 0 / 0)
// left there would turn every output into NaN, and a buffer reused from an
// earlier blob may hold anything. ArmLayerAcc::Forward keeps the rule for
// every acceleration: ClearPaddingLanes on its packed outputs, only when the
// channels are not a whole number of blocks, and not after a lane-local
// kernel that keeps the 0 it reads (ArmLayerAcc::KeepsPadLanesZero).

namespace krni {

// 0x3000 "ARM <kind>: <data type> is not supported" (the type's name, else
// its number), logged: a kernel's refusal of the blobs it was given.
Status ArmDataTypeRefused(const char* kind, DataType data_type);
// The same for a conversion: "ARM <kind>: <from> to <to> is not supported".
Status ArmDataTypeRefused(const char* kind, DataType from, DataType to);

// The byte address of a blob's data: base plus the blob's own offset.
inline char* GetBlobHandlePtr(const BlobHandle& handle) {
    return static_cast<char*>(handle.base) + handle.bytes_offset;
}

// NCHW -> NC4HW4. Instances float->float, int->float, int->int, float->bfp16,
// bfp16->float, bfp16->bfp16, half->float. Returns 0.
template <typename Tin, typename Tout>
int PackC4(Tout* dst, const Tin* src, size_t hw, size_t c);
// NCHW -> NC8HW8. Instances float->float, float->half, half->float, half->half.
template <typename Tin, typename Tout>
int PackC8(Tout* dst, const Tin* src, size_t hw, size_t c);
// PackC8 when either side is half, PackC4 otherwise.
template <typename Tin, typename Tout>
int PackCX(Tout* dst, const Tin* src, size_t hw, size_t c);
// NHWC -> NC4HW4 (float/bfp16 pairs, int->int) and NHWC -> NC8HW8 (half).
template <typename Tin, typename Tout>
int PackC4FromNHWC(Tout* dst, const Tin* src, size_t hw, size_t c);
template <typename Tin, typename Tout>
int PackC8FromNHWC(Tout* dst, const Tin* src, size_t hw, size_t c);

// NC4HW4 -> NCHW. Instances float->float, bfp16->float, int->int,
// float->bfp16, bfp16->bfp16.
template <typename Tin, typename Tout>
int UnpackC4(Tout* dst, const Tin* src, size_t hw, size_t c);
// NC8HW8 -> NCHW. Instances float->float, half->float, float->half, half->half.
template <typename Tin, typename Tout>
int UnpackC8(Tout* dst, const Tin* src, size_t hw, size_t c);
template <typename Tin, typename Tout>
int UnpackCX(Tout* dst, const Tin* src, size_t hw, size_t c);
// NC4HW4 -> NHWC (float/bfp16 pairs, int->int).
template <typename Tin, typename Tout>
int UnpackC4ToNHWC(Tout* dst, const Tin* src, size_t hw, size_t c);
template <typename Tin, typename Tout>
int UnpackC8ToNHWC(Tout* dst, const Tin* src, size_t hw, size_t c);

// Int8 NHWC4 movers; the destination of a packer is zeroed first.
int PackNHWC4(int8_t* dst, const int8_t* src, size_t hw, size_t c);
int PackNHWC4FromNHWC(int8_t* dst, const int8_t* src, size_t hw, size_t c);
int UnpackNHWC4(int8_t* dst, const int8_t* src, size_t hw, size_t c);
int UnpackNHWC4ToNHWC(int8_t* dst, const int8_t* src, size_t hw, size_t c);
// Same result as UnpackNHWC4; note the argument order.
int UnpackHWC4ToCHW(int8_t* dst, const int8_t* src, size_t c, size_t hw);

// One NC4HW4 batch item (hw = ih * iw) into a strided plane: (ch, y, x) goes
// to dst[ch * c_step + y * w_step + x].
int UnpackC4WithStride(float* dst, const float* src, size_t ih, size_t iw, size_t c_step, size_t w_step, size_t c);

// Whole blobs: the per-item packers over batch items with the layouts' strides.
int PackFloatBlob(float* dst, const float* src, size_t batch, size_t c, size_t hw);
int PackFloatBlob(bfp16_struct* dst, const bfp16_struct* src, size_t batch, size_t c, size_t hw);
int UnpackFloatBlob(float* dst, const float* src, size_t batch, size_t c, size_t hw);
int UnpackFloatBlob(bfp16_struct* dst, const bfp16_struct* src, size_t batch, size_t c, size_t hw);
int PackHalfBlob(half_float::half* dst, const half_float::half* src, size_t batch, size_t c, size_t hw);
int UnpackHalfBlob(half_float::half* dst, const half_float::half* src, size_t batch, size_t c, size_t hw);
int PackInt32Blob(int32_t* dst, const int32_t* src, size_t batch, size_t c, size_t hw);
int UnpackInt32Blob(int32_t* dst, const int32_t* src, size_t batch, size_t c, size_t hw);

// Zeroes the padding lanes of packed data of `element_bytes` per element:
// for every batch item and position the lanes past c of the last block of
// four (NC4HW4) or eight (NC8HW8) channels, or the bytes past c of an NHWC4
// position. Only the tail block is touched, and nothing when c is a whole
// number of blocks or the format is not packed.
void ClearPaddingLanes(char* data, DataFormat format, size_t element_bytes, size_t batch, size_t c, size_t plane);
// The same for a blob by its descriptor (dims[0], dims[1], the product of
// the rest; a missing dim read as 1); a blob with a dim not above 0 or
// without memory is left alone.
void ClearPaddingLanes(Blob* blob);

// True when the blocked and plain layouts coincide, so a repack can be skipped.
inline bool FloatBlobCanIgnorePack(size_t c, size_t hw) {
    return hw == 1 && c % 4 == 0;
}
inline bool HalfBlobCanIgnorePack(size_t c, size_t hw) {
    return hw == 1 && c % 8 == 0;
}

// NCHW float -> NHWC4 int8: float2int8(x * scale[ch]); padding bytes 0.
int PackCAndQuant(int8_t* dst, const float* src, size_t hw, size_t c, const float* scale);
// NHWC4 int8 -> NCHW float: x * scale[ch] + bias[ch].
int UnpackAndDequant(float* dst, const int8_t* src, size_t hw, size_t c, const float* scale, const float* bias);

// ---- weight layouts (float) ------------------------------------------------
// ic = input_channel / group, oc = output_channel / group, khkw = kh * kw,
// p = y * kw + x, ic4 / oc4 the channel blocks:
//   GOIHW16  (o/4)*ic4*khkw*16 + (i/4)*khkw*16 + p*16 + (i%4)*4 + o%4
//   GOHWI16  (o/4)*ic4*khkw*16 + p*ic4*16 + i*4 + o%4
//   OHW12    (o/4)*khkw*12 + p*12 + i*4 + o%4
// These three leave padding-channel slots as the caller filled them (zeros).

// Source GOIHW. Returns 0.
int ConvertWeightsFromGOIHWToGOIHW16(const float* src, float* dst, int group, int input_channel, int output_channel,
                                     int kh, int kw);
// Source GIOHW (deconvolution: input channel before output channel).
int ConvertWeightsFromGIOHWToGOHWI16(const float* src, float* dst, int group, int input_channel, int output_channel,
                                     int kh, int kw);
// Source OIHW with at most three input channels.
int ConvertWeightsFromOI3HWToOHW12(const float* src, float* dst, int input_channel, int output_channel, int kh, int kw);
// 1x1 weights in place from ((o/4)*ic4 + i/4)*16 + (i%4)*4 + o%4 to
// ((o/8)*ic4 + i/4)*32 + (i%4)*8 + o%8. Needs an even ceil4(oc): an odd one
// would not fit the buffer, returns -1 and leaves the weights unchanged; 0 on
// success.
template <typename T>
int ConvertWeightsC4ToC8(T* weights, int ic, int oc);

// Int8 GEMM weights of one group (OIHW) into 4-output blocks of 16-byte
// reduction chunks: icr = ic < 4 ? ic : up4(ic), d = p * icr + i,
// K16 = up16(khkw * icr), byte (o/4)*4*K16 + (d/16)*64 + (o%4)*16 + d%16.
// Zeroes the oc4 * 4 * K16 destination bytes first; the third argument is
// not read. Returns 0.
int PackINT8Weight(const int8_t* src, int8_t* dst, int unused, int ic, int oc, int kh, int kw);

// ---- colour conversions for the mat converter (byte images, h rows of w) ---
void NV12ToBGR(const uint8_t* src, uint8_t* dst, int h, int w);
void NV21ToBGR(const uint8_t* src, uint8_t* dst, int h, int w);
void NV12ToBGRA(const uint8_t* src, uint8_t* dst, int h, int w);
void NV21ToBGRA(const uint8_t* src, uint8_t* dst, int h, int w);
void BGRToGray(const uint8_t* src, uint8_t* dst, int h, int w);
void BGRAToGray(const uint8_t* src, uint8_t* dst, int h, int w);
void RGBToGray(const uint8_t* src, uint8_t* dst, int h, int w);
void RGBAToGray(const uint8_t* src, uint8_t* dst, int h, int w);

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ARM_UTIL_H_
