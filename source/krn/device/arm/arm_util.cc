/*
 * Rearranges tensor data between plain layouts (channel planes or channels last) and layouts that
 * group channels in lanes of 4 or 8, converting element types where they differ. Templates in the
 * unnamed namespace run the loops; the public functions choose the lane count, and the blob
 * functions repeat the work for each batch item. Int8 data uses a channels-last form padded to a
 * multiple of four, optionally scaled from or to float. Packing fills the padding lanes, unpacking
 * skips them, and ClearPaddingLanes zeroes them in place. Two helpers build the status for a
 * refused data type.
 */
#include "krn/device/arm/arm_util.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "krn/core/macro.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/naive_compute/float2int8.h"

namespace krni {

namespace {

using half_float::half;

// Rounds up to a multiple of four: 0 stays 0, 5 becomes 8 and 8 stays 8.
inline size_t Up4(size_t x) {
    return (x + 3) / 4 * 4;
}

// One element between the engine's types: a copy for equal types, otherwise
// through float (which truncates on the narrowing side).
template <typename Tout, typename Tin>
inline Tout ConvertElement(Tin v) {
    // Equal types must not take the float route: an int beyond 2^24 in magnitude can lose its low
    // bits there, as it can in the int to float conversion below.
    if constexpr (std::is_same<Tin, Tout>::value) {
        return v;
    } else {
        return Tout(static_cast<float>(v));
    }
}

// NCHW -> N-lane blocked. Only a partial last block has padding to clear.
template <size_t N, typename Tin, typename Tout>
void PackBlocked(Tout* dst, const Tin* src, size_t hw, size_t c) {
    // Channel ch at position p goes to (ch / N) * hw * N + p * N + ch % N. With c = 6, N = 4 and
    // hw = 2 there are two blocks, so dst must hold 16 elements for 12 read. The buffers must not
    // overlap, as later channels are read after earlier output is written.
    for (size_t b = 0; b * N < c; ++b) {
        Tout* d = dst + b * hw * N;
        const Tin* s = src + b * N * hw;
        const size_t n = std::min(N, c - b * N);
        if (n == N) {
            for (size_t p = 0; p < hw; ++p) {
                for (size_t l = 0; l < N; ++l) d[p * N + l] = ConvertElement<Tout>(s[l * hw + p]);
            }
            continue;
        }
        // Clearing comes before the lanes are written, since it covers the whole block, data lanes
        // included. A full block overwrites all its elements and needs no clearing.
        std::fill(d, d + hw * N, Tout());
        for (size_t l = 0; l < n; ++l) {
            for (size_t p = 0; p < hw; ++p) d[p * N + l] = ConvertElement<Tout>(s[l * hw + p]);
        }
    }
}

template <size_t N, typename Tin, typename Tout>
void UnpackBlocked(Tout* dst, const Tin* src, size_t hw, size_t c) {
    // Inverse of PackBlocked: dst receives exactly c * hw elements, and the padding lanes of a
    // partial last block are never read.
    for (size_t b = 0; b * N < c; ++b) {
        const Tin* s = src + b * hw * N;
        Tout* d = dst + b * N * hw;
        const size_t n = std::min(N, c - b * N);
        // The four row pointers are valid only for a full block; with fewer channels left, d3 and
        // perhaps others would point past the planes dst has.
        if (N == 4 && n == 4) {
            // Four named rows let the compiler keep one vector load per position.
            Tout *d0 = d, *d1 = d + hw, *d2 = d + 2 * hw, *d3 = d + 3 * hw;
            for (size_t p = 0; p < hw; ++p) {
                d0[p] = ConvertElement<Tout>(s[p * 4]);
                d1[p] = ConvertElement<Tout>(s[p * 4 + 1]);
                d2[p] = ConvertElement<Tout>(s[p * 4 + 2]);
                d3[p] = ConvertElement<Tout>(s[p * 4 + 3]);
            }
            continue;
        }
        for (size_t l = 0; l < n; ++l) {
            for (size_t p = 0; p < hw; ++p) d[l * hw + p] = ConvertElement<Tout>(s[p * N + l]);
        }
    }
}

template <size_t N, typename Tin, typename Tout>
void PackBlockedFromNHWC(Tout* dst, const Tin* src, size_t hw, size_t c) {
    // Only a partial last block has lanes that the loop below leaves unwritten, so it is cleared
    // first. For c = 6, N = 4 and hw = 2 that is elements 8 to 15; channel 5 of position 1 then
    // goes to element 13.
    if (c % N != 0) {
        std::fill(dst + (c / N) * hw * N, dst + (c / N + 1) * hw * N, Tout());
    }
    for (size_t p = 0; p < hw; ++p) {
        for (size_t ch = 0; ch < c; ++ch) {
            dst[(ch / N) * hw * N + p * N + ch % N] = ConvertElement<Tout>(src[p * c + ch]);
        }
    }
}

template <size_t N, typename Tin, typename Tout>
void UnpackBlockedToNHWC(Tout* dst, const Tin* src, size_t hw, size_t c) {
    // Uses the same index as PackBlockedFromNHWC with the sides exchanged, so the two must change
    // together.
    for (size_t p = 0; p < hw; ++p) {
        for (size_t ch = 0; ch < c; ++ch) {
            dst[p * c + ch] = ConvertElement<Tout>(src[(ch / N) * hw * N + p * N + ch % N]);
        }
    }
}

// NCHW -> NHWC4 through op(value, channel); the padding bytes become 0.
template <typename Tin, typename Op>
void ToNHWC4(int8_t* dst, const Tin* src, size_t hw, size_t c, Op op) {
    // Positions are c4 bytes apart in dst: with 3 channels, position 2 starts at byte 8 and byte
    // 11 is its padding. The op receives the channel index so that PackCAndQuant can pick a scale
    // per channel.
    const size_t c4 = Up4(c);
    for (size_t p = 0; p < hw; ++p) {
        int8_t* d = dst + p * c4;
        for (size_t ch = 0; ch < c; ++ch) d[ch] = op(src[ch * hw + p], ch);
        for (size_t ch = c; ch < c4; ++ch) d[ch] = 0;
    }
}

// NHWC4 -> NCHW through op(value, channel).
template <typename Tout, typename Op>
void FromNHWC4(Tout* dst, const int8_t* src, size_t hw, size_t c, Op op) {
    // The source stride is the padded channel count, not c; the padding bytes are skipped.
    const size_t c4 = Up4(c);
    for (size_t ch = 0; ch < c; ++ch) {
        for (size_t p = 0; p < hw; ++p) dst[ch * hw + p] = op(src[p * c4 + ch], ch);
    }
}

// Selects the lane count of PackCX and UnpackCX at compile time: 8 when either side is half,
// otherwise 4.
template <typename Tin, typename Tout>
constexpr bool kInvolvesHalf = std::is_same<Tin, half>::value || std::is_same<Tout, half>::value;

}  // namespace

// Has no failure path and returns 0, like the other pack and unpack functions here. Sizes and
// pointers are not checked; c = 0 or hw = 0 writes nothing.
template <typename Tin, typename Tout>
int PackC4(Tout* dst, const Tin* src, size_t hw, size_t c) {
    PackBlocked<4>(dst, src, hw, c);
    return 0;
}

template <typename Tin, typename Tout>
int PackC8(Tout* dst, const Tin* src, size_t hw, size_t c) {
    PackBlocked<8>(dst, src, hw, c);
    return 0;
}

// The lane count follows the type pair, so data packed here must be unpacked with a matching
// count. Half to float uses 8 lanes here, whereas PackC4 with the same pair uses 4.
template <typename Tin, typename Tout>
int PackCX(Tout* dst, const Tin* src, size_t hw, size_t c) {
    if constexpr (kInvolvesHalf<Tin, Tout>) {
        PackBlocked<8>(dst, src, hw, c);
    } else {
        PackBlocked<4>(dst, src, hw, c);
    }
    return 0;
}

template <typename Tin, typename Tout>
int PackC4FromNHWC(Tout* dst, const Tin* src, size_t hw, size_t c) {
    PackBlockedFromNHWC<4>(dst, src, hw, c);
    return 0;
}

template <typename Tin, typename Tout>
int PackC8FromNHWC(Tout* dst, const Tin* src, size_t hw, size_t c) {
    PackBlockedFromNHWC<8>(dst, src, hw, c);
    return 0;
}

template <typename Tin, typename Tout>
int UnpackC4(Tout* dst, const Tin* src, size_t hw, size_t c) {
    UnpackBlocked<4>(dst, src, hw, c);
    return 0;
}

template <typename Tin, typename Tout>
int UnpackC8(Tout* dst, const Tin* src, size_t hw, size_t c) {
    UnpackBlocked<8>(dst, src, hw, c);
    return 0;
}

template <typename Tin, typename Tout>
int UnpackCX(Tout* dst, const Tin* src, size_t hw, size_t c) {
    if constexpr (kInvolvesHalf<Tin, Tout>) {
        UnpackBlocked<8>(dst, src, hw, c);
    } else {
        UnpackBlocked<4>(dst, src, hw, c);
    }
    return 0;
}

template <typename Tin, typename Tout>
int UnpackC4ToNHWC(Tout* dst, const Tin* src, size_t hw, size_t c) {
    UnpackBlockedToNHWC<4>(dst, src, hw, c);
    return 0;
}

template <typename Tin, typename Tout>
int UnpackC8ToNHWC(Tout* dst, const Tin* src, size_t hw, size_t c) {
    UnpackBlockedToNHWC<8>(dst, src, hw, c);
    return 0;
}

// The templates are defined in this source file, so other files can link only against the pairs
// instantiated below; a new pair needs its own line. The template arguments name source then
// destination, the reverse of the parameter order.
template int PackC4<float, float>(float*, const float*, size_t, size_t);
template int PackC4<int, float>(float*, const int*, size_t, size_t);
template int PackC4<int, int>(int*, const int*, size_t, size_t);
template int PackC4<float, bfp16_struct>(bfp16_struct*, const float*, size_t, size_t);
template int PackC4<bfp16_struct, float>(float*, const bfp16_struct*, size_t, size_t);
template int PackC4<bfp16_struct, bfp16_struct>(bfp16_struct*, const bfp16_struct*, size_t, size_t);
template int PackC4<half, float>(float*, const half*, size_t, size_t);
template int PackC8<float, float>(float*, const float*, size_t, size_t);
template int PackC8<float, half>(half*, const float*, size_t, size_t);
template int PackC8<half, float>(float*, const half*, size_t, size_t);
template int PackC8<half, half>(half*, const half*, size_t, size_t);
template int PackCX<float, float>(float*, const float*, size_t, size_t);
template int PackCX<float, bfp16_struct>(bfp16_struct*, const float*, size_t, size_t);
template int PackCX<bfp16_struct, float>(float*, const bfp16_struct*, size_t, size_t);
template int PackCX<bfp16_struct, bfp16_struct>(bfp16_struct*, const bfp16_struct*, size_t, size_t);
template int PackCX<float, half>(half*, const float*, size_t, size_t);
template int PackCX<half, float>(float*, const half*, size_t, size_t);
template int PackCX<half, half>(half*, const half*, size_t, size_t);
template int PackCX<int, int>(int*, const int*, size_t, size_t);
template int PackC4FromNHWC<float, float>(float*, const float*, size_t, size_t);
template int PackC4FromNHWC<float, bfp16_struct>(bfp16_struct*, const float*, size_t, size_t);
template int PackC4FromNHWC<bfp16_struct, float>(float*, const bfp16_struct*, size_t, size_t);
template int PackC4FromNHWC<bfp16_struct, bfp16_struct>(bfp16_struct*, const bfp16_struct*, size_t, size_t);
template int PackC4FromNHWC<int, int>(int*, const int*, size_t, size_t);
template int PackC8FromNHWC<half, half>(half*, const half*, size_t, size_t);
template int UnpackC4<float, float>(float*, const float*, size_t, size_t);
template int UnpackC4<bfp16_struct, float>(float*, const bfp16_struct*, size_t, size_t);
template int UnpackC4<int, int>(int*, const int*, size_t, size_t);
template int UnpackC4<float, bfp16_struct>(bfp16_struct*, const float*, size_t, size_t);
template int UnpackC4<bfp16_struct, bfp16_struct>(bfp16_struct*, const bfp16_struct*, size_t, size_t);
template int UnpackC8<float, float>(float*, const float*, size_t, size_t);
template int UnpackC8<half, float>(float*, const half*, size_t, size_t);
template int UnpackC8<float, half>(half*, const float*, size_t, size_t);
template int UnpackC8<half, half>(half*, const half*, size_t, size_t);
template int UnpackCX<float, float>(float*, const float*, size_t, size_t);
template int UnpackCX<float, bfp16_struct>(bfp16_struct*, const float*, size_t, size_t);
template int UnpackCX<bfp16_struct, float>(float*, const bfp16_struct*, size_t, size_t);
template int UnpackCX<bfp16_struct, bfp16_struct>(bfp16_struct*, const bfp16_struct*, size_t, size_t);
template int UnpackCX<float, half>(half*, const float*, size_t, size_t);
template int UnpackCX<half, float>(float*, const half*, size_t, size_t);
template int UnpackCX<half, half>(half*, const half*, size_t, size_t);
template int UnpackCX<int, int>(int*, const int*, size_t, size_t);
template int UnpackC4ToNHWC<float, float>(float*, const float*, size_t, size_t);
template int UnpackC4ToNHWC<bfp16_struct, float>(float*, const bfp16_struct*, size_t, size_t);
template int UnpackC4ToNHWC<float, bfp16_struct>(bfp16_struct*, const float*, size_t, size_t);
template int UnpackC4ToNHWC<bfp16_struct, bfp16_struct>(bfp16_struct*, const bfp16_struct*, size_t, size_t);
template int UnpackC4ToNHWC<int, int>(int*, const int*, size_t, size_t);
template int UnpackC8ToNHWC<half, half>(half*, const half*, size_t, size_t);

int PackNHWC4(int8_t* dst, const int8_t* src, size_t hw, size_t c) {
    ToNHWC4(dst, src, hw, c, [](int8_t v, size_t) { return v; });
    return 0;
}

int PackNHWC4FromNHWC(int8_t* dst, const int8_t* src, size_t hw, size_t c) {
    const size_t c4 = Up4(c);
    for (size_t p = 0; p < hw; ++p) {
        std::memcpy(dst + p * c4, src + p * c, c);
        // Clears the 0 to 3 bytes between c and the padded count, so a channel count that is a
        // multiple of four clears nothing.
        std::memset(dst + p * c4 + c, 0, c4 - c);
    }
    return 0;
}

int UnpackNHWC4(int8_t* dst, const int8_t* src, size_t hw, size_t c) {
    FromNHWC4(dst, src, hw, c, [](int8_t v, size_t) { return v; });
    return 0;
}

int UnpackNHWC4ToNHWC(int8_t* dst, const int8_t* src, size_t hw, size_t c) {
    const size_t c4 = Up4(c);
    for (size_t p = 0; p < hw; ++p) std::memcpy(dst + p * c, src + p * c4, c);
    return 0;
}

// Takes c before hw, unlike UnpackNHWC4. Both are size_t, so the compiler does not notice swapped
// arguments.
int UnpackHWC4ToCHW(int8_t* dst, const int8_t* src, size_t c, size_t hw) {
    return UnpackNHWC4(dst, src, hw, c);
}

// Writes into planes c_step elements apart with rows w_step apart, leaving gaps untouched; c_step
// = ih * iw and w_step = iw give dense planes.
int UnpackC4WithStride(float* dst, const float* src, size_t ih, size_t iw, size_t c_step, size_t w_step, size_t c) {
    const size_t hw = ih * iw;
    for (size_t ch = 0; ch < c; ++ch) {
        // Starts at the channel's lane within its block, from where its values are 4 elements
        // apart. For ch = 5 and a 2 x 3 plane this is element 25, and position (1, 2) is read from
        // element 45.
        const float* s = src + (ch / 4) * hw * 4 + ch % 4;
        for (size_t y = 0; y < ih; ++y) {
            for (size_t x = 0; x < iw; ++x) dst[ch * c_step + y * w_step + x] = s[(y * iw + x) * 4];
        }
    }
    return 0;
}

namespace {

template <size_t N, typename T>
void PackBatches(T* dst, const T* src, size_t batch, size_t c, size_t hw) {
    // Items are padded on the packed side and dense on the other, so the two pointers advance
    // differently: with c = 6, N = 4 and hw = 10, by 80 and 60 elements.
    const size_t packed = (c + N - 1) / N * N * hw;
    for (size_t n = 0; n < batch; ++n) PackBlocked<N>(dst + n * packed, src + n * c * hw, hw, c);
}

template <size_t N, typename T>
void UnpackBatches(T* dst, const T* src, size_t batch, size_t c, size_t hw) {
    const size_t packed = (c + N - 1) / N * N * hw;
    for (size_t n = 0; n < batch; ++n) UnpackBlocked<N>(dst + n * c * hw, src + n * packed, hw, c);
}

}  // namespace

// The blob functions take batch, c, hw, while PackC4 and its relatives take hw, c. Source and
// destination share one type, so elements are copied without conversion.
int PackFloatBlob(float* dst, const float* src, size_t batch, size_t c, size_t hw) {
    PackBatches<4>(dst, src, batch, c, hw);
    return 0;
}
int PackFloatBlob(bfp16_struct* dst, const bfp16_struct* src, size_t batch, size_t c, size_t hw) {
    PackBatches<4>(dst, src, batch, c, hw);
    return 0;
}
int UnpackFloatBlob(float* dst, const float* src, size_t batch, size_t c, size_t hw) {
    UnpackBatches<4>(dst, src, batch, c, hw);
    return 0;
}
int UnpackFloatBlob(bfp16_struct* dst, const bfp16_struct* src, size_t batch, size_t c, size_t hw) {
    UnpackBatches<4>(dst, src, batch, c, hw);
    return 0;
}
// Half blobs use 8 lanes, so a packed item can be larger than a float one: 4 channels still occupy
// 8 lanes per position.
int PackHalfBlob(half* dst, const half* src, size_t batch, size_t c, size_t hw) {
    PackBatches<8>(dst, src, batch, c, hw);
    return 0;
}
int UnpackHalfBlob(half* dst, const half* src, size_t batch, size_t c, size_t hw) {
    UnpackBatches<8>(dst, src, batch, c, hw);
    return 0;
}
int PackInt32Blob(int32_t* dst, const int32_t* src, size_t batch, size_t c, size_t hw) {
    PackBatches<4>(dst, src, batch, c, hw);
    return 0;
}
int UnpackInt32Blob(int32_t* dst, const int32_t* src, size_t batch, size_t c, size_t hw) {
    UnpackBatches<4>(dst, src, batch, c, hw);
    return 0;
}

namespace {

// `lanes` elements at the start of each of `count` runs `step` elements apart.
template <typename T>
void ZeroLaneRuns(T* first, size_t count, size_t step, size_t lanes) {
    // first must already point at the first padding lane, not at the start of a block, because the
    // lanes before it hold data.
    for (size_t p = 0; p < count; ++p) {
        for (size_t l = 0; l < lanes; ++l) first[p * step + l] = T(0);
    }
}

}  // namespace

namespace {

// The type's name, else its number.
std::string RefusedTypeName(DataType data_type) {
    const std::string name = DataTypeUtils::GetDataTypeString(data_type);
    return name.empty() ? "data type " + std::to_string(data_type) : name;
}

Status RefusedStatus(const char* kind, const std::string& what) {
    const std::string message = std::string("ARM ") + kind + ": " + what + " is not supported";
    // The message is passed as an argument and not as the format, so a percent sign in it is
    // printed as it stands.
    LOGE("%s\n", message.c_str());
    return Status(KRNERR_LAYER_ERR, message);
}

}  // namespace

// Logs the refusal and returns the error status for the caller to pass on; it does not stop
// anything itself.
Status ArmDataTypeRefused(const char* kind, DataType data_type) {
    return RefusedStatus(kind, RefusedTypeName(data_type));
}

// The conversion form names both types, source first, in a single message.
Status ArmDataTypeRefused(const char* kind, DataType from, DataType to) {
    return RefusedStatus(kind, RefusedTypeName(from) + " to " + RefusedTypeName(to));
}

void ClearPaddingLanes(char* data, DataFormat format, size_t element_bytes, size_t batch, size_t c, size_t plane) {
    size_t block = 4;
    // Formats other than the three handled here have no padding lanes to clear and return
    // untouched.
    if (format == DATA_FORMAT_NC8HW8) {
        block = 8;
    } else if (format != DATA_FORMAT_NC4HW4 && format != DATA_FORMAT_NHWC4) {
        return;
    }
    const size_t tail = c % block;
    // Besides saving work, this keeps the formula for up valid: with a tail of 0 it would count
    // one block too many.
    if (!data || tail == 0) {
        return;
    }
    const size_t up = c - tail + block;
    const bool channels_last = format == DATA_FORMAT_NHWC4;
    // Channels last: one run per position, up elements apart; blocked: the
    // last block of each item, one run per position, block elements apart.
    const size_t offset = channels_last ? c : (c / block) * plane * block + tail;
    // For c = 6, plane = 3 and 4 lanes, an item has 24 elements. Blocked data is cleared at 14, 18
    // and 22, channels-last data at 6, 14 and 22, two elements each time.
    const size_t step = channels_last ? up : block;
    for (size_t n = 0; n < batch; ++n) {
        char* first = data + (n * up * plane + offset) * element_bytes;
        // Storing integer zeros of the element's width also zeroes floating-point data, since all
        // bits clear is +0. The casts need data aligned for that width; other sizes go through
        // memset bytewise.
        switch (element_bytes) {
            case 1:
                ZeroLaneRuns(reinterpret_cast<uint8_t*>(first), plane, step, block - tail);
                break;
            case 2:
                ZeroLaneRuns(reinterpret_cast<uint16_t*>(first), plane, step, block - tail);
                break;
            case 4:
                ZeroLaneRuns(reinterpret_cast<uint32_t*>(first), plane, step, block - tail);
                break;
            default:
                for (size_t p = 0; p < plane; ++p) {
                    std::memset(first + p * step * element_bytes, 0, (block - tail) * element_bytes);
                }
        }
    }
}

// Folds the dimensions into batch, channels and plane: 2 x 6 x 4 x 5 becomes 2, 6 and 20, and
// absent dimensions count as 1. A zero or negative dimension, or a handle without a base, leaves
// the blob untouched. blob itself must not be null.
void ClearPaddingLanes(Blob* blob) {
    const BlobDesc& desc = blob->GetBlobDesc();
    size_t extent[3] = {1, 1, 1};
    for (size_t i = 0; i < desc.dims.size(); ++i) {
        if (desc.dims[i] <= 0) {
            return;
        }
        extent[i < 2 ? i : 2] *= static_cast<size_t>(desc.dims[i]);
    }
    if (!blob->GetHandle().base) {
        return;
    }
    ClearPaddingLanes(GetBlobHandlePtr(blob->GetHandle()), desc.data_format,
                      static_cast<size_t>(DataTypeUtils::GetBytesSize(desc.data_type)), extent[0], extent[1],
                      extent[2]);
}

// scale needs c entries and is a multiplier: 0.5 with scale 20 reaches float2int8 as 10. The
// padding bytes of each position become 0.
int PackCAndQuant(int8_t* dst, const float* src, size_t hw, size_t c, const float* scale) {
    ToNHWC4(dst, src, hw, c, [scale](float v, size_t ch) { return float2int8(v * scale[ch]); });
    return 0;
}

int UnpackAndDequant(float* dst, const int8_t* src, size_t hw, size_t c, const float* scale, const float* bias) {
    FromNHWC4(dst, src, hw, c, [scale, bias](int8_t v, size_t ch) {
        // Keeping the product in its own statement means a compiler that fuses operations only
        // within one expression rounds it before the bias is added.
        const float scaled = static_cast<float>(v) * scale[ch];
        return scaled + bias[ch];
    });
    return 0;
}

}  // namespace krni
