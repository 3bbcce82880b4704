/*
 * Rearranges tensor data between NCHW, NHWC and layouts that pack channels in fours, and widens
 * int8 and int64 values to float on the way where asked. Most public methods are thin typed
 * wrappers over shared templates: the packing ones work out where each channel's run starts and
 * leave the copying to an interleaving loop or its inverse. Packed buffers hold the channel count
 * rounded up to a multiple of four, so they can be larger than the plain ones. Pointers, extents
 * and buffer sizes are preconditions, as each path ends in KRN_OK.
 */
#include "krn/utils/data_format_converter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "krn/core/blob.h"
#include "krn/utils/bfp16.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// Blocks of four needed for x channels: 4 gives 1, 5 gives 2, and 0 gives 0.
inline int UpDiv4(int x) {
    return (x + 3) / 4;
}

// Interleaves `valid` source runs (0..4) into 4-lane vectors; missing lanes
// get 0. The full-block loop has no branch so it vectorises.
template <typename T>
void Interleave4(const T* const lanes[4], int valid, T* out, long len) {
    if (valid == 4) {
        const T *s0 = lanes[0], *s1 = lanes[1], *s2 = lanes[2], *s3 = lanes[3];
        for (long p = 0; p < len; ++p) {
            out[4 * p] = s0[p];
            out[4 * p + 1] = s1[p];
            out[4 * p + 2] = s2[p];
            out[4 * p + 3] = s3[p];
        }
        return;
    }
    // Tail block: absent lanes read a zero run of their own so the loop stays
    // branch-free; runs of up to 64 elements at a time.
    const T zeros[64] = {};
    for (long start = 0; start < len; start += 64) {
        // A piece never exceeds the 64 elements of the zero run; a run of 100 goes as 64 and then
        // 36.
        const long count = std::min<long>(64, len - start);
        const T* s[4];
        // Present lanes move on with start, while absent ones reread the same zeros. With valid 2,
        // vector p becomes {lane 0, lane 1, 0, 0}.
        for (int l = 0; l < 4; ++l) s[l] = l < valid ? lanes[l] + start : zeros;
        T* o = out + 4 * start;
        for (long p = 0; p < count; ++p) {
            o[4 * p] = s[0][p];
            o[4 * p + 1] = s[1][p];
            o[4 * p + 2] = s[2][p];
            o[4 * p + 3] = s[3][p];
        }
    }
}

// The inverse: the first `valid` lanes of each vector go to their runs.
template <typename T>
void Deinterleave4(const T* in, int valid, T* const lanes[4], long len) {
    if (valid == 4) {
        T *d0 = lanes[0], *d1 = lanes[1], *d2 = lanes[2], *d3 = lanes[3];
        for (long p = 0; p < len; ++p) {
            d0[p] = in[4 * p];
            d1[p] = in[4 * p + 1];
            d2[p] = in[4 * p + 2];
            d3[p] = in[4 * p + 3];
        }
        return;
    }
    // Tail block: absent lanes go to a scratch run, as in Interleave4.
    T scratch[64];
    for (long start = 0; start < len; start += 64) {
        const long count = std::min<long>(64, len - start);
        T* d[4];
        // All absent lanes share the one scratch run and overwrite each other there, which is
        // harmless because it is never read; this is how the padding gets dropped.
        for (int l = 0; l < 4; ++l) d[l] = l < valid ? lanes[l] + start : scratch;
        const T* i = in + 4 * start;
        for (long p = 0; p < count; ++p) {
            d[0][p] = i[4 * p];
            d[1][p] = i[4 * p + 1];
            d[2][p] = i[4 * p + 2];
            d[3][p] = i[4 * p + 3];
        }
    }
}

// Packs channels in fours: the four values of one position lie side by side, and each block covers
// the whole plane before the next begins. dst needs num * blocks * 4 * height * width elements,
// all of which are written, padding lanes included, and must not overlap src.
template <typename T>
void NCHWToNC4HW4(const T* src, T* dst, int num, int channel, int height, int width, bool transpose) {
    const long hw = static_cast<long>(height) * width;
    const int blocks = UpDiv4(channel);
    for (int n = 0; n < num; ++n) {
        for (int b = 0; b < blocks; ++b) {
            T* out = dst + (static_cast<long>(n) * blocks + b) * 4 * hw;
            // With 6 channels, block 0 takes 4 lanes and block 1 takes min(4, 6 - 4) = 2.
            const int valid = std::min(4, channel - 4 * b);
            const T* lanes[4] = {nullptr, nullptr, nullptr, nullptr};
            if (!transpose) {
                for (int l = 0; l < valid; ++l) {
                    // Block b starts at channel 4 * b, and a channel's whole plane is contiguous,
                    // so one run of hw elements per lane is enough.
                    lanes[l] = src + (static_cast<long>(n) * channel + 4 * b + l) * hw;
                }
                Interleave4(lanes, valid, out, hw);
                continue;
            }
            // Source ordered n, y, c, x: one width-long run per channel and row.
            for (int y = 0; y < height; ++y) {
                for (int l = 0; l < valid; ++l) {
                    // For 6 channels, height 2 and width 3, row 1 of channel 4 in the first batch
                    // starts at (1 * 6 + 4) * 3 = 30.
                    lanes[l] = src + ((static_cast<long>(n) * height + y) * channel + 4 * b + l) * width;
                }
                // Each row fills the next 4 * width elements of the block, so the result has the
                // same layout as the untransposed path.
                Interleave4(lanes, valid, out + 4L * y * width, width);
            }
        }
    }
}

// Undoes the untransposed packing. The source strides by blocks * 4 channels per batch but the
// destination by the real channel count, so the padding lanes vanish. The two buffers must be
// separate, since a lane's output would overwrite vectors not read yet.
template <typename T>
void NC4HW4ToNCHW(const T* src, T* dst, int num, int channel, int height, int width) {
    const long hw = static_cast<long>(height) * width;
    const int blocks = UpDiv4(channel);
    for (int n = 0; n < num; ++n) {
        for (int b = 0; b < blocks; ++b) {
            const T* in = src + (static_cast<long>(n) * blocks + b) * 4 * hw;
            const int valid = std::min(4, channel - 4 * b);
            T* lanes[4] = {nullptr, nullptr, nullptr, nullptr};
            for (int l = 0; l < valid; ++l) {
                lanes[l] = dst + (static_cast<long>(n) * channel + 4 * b + l) * hw;
            }
            Deinterleave4(in, valid, lanes, hw);
        }
    }
}

// Packs convolution weights into 4 x 4 tiles of output by input channels, one tile per kernel
// position. dst needs group * oc4 * ic4 * kernel * 16 elements. Where a group's channel count is
// no multiple of four, the unused tile slots are not written and keep what dst held, so a caller
// that needs zeros there clears dst first.
template <typename T>
void GOIHWToGOIHW16(const T* src, T* dst, int group, int input_channel, int output_channel, int height, int width,
                    bool transpose) {
    // group must be nonzero and divide both channel counts; a remainder would be cut off by the
    // integer division.
    const int oc_group = output_channel / group, ic_group = input_channel / group;
    const long kernel = static_cast<long>(height) * width;
    const long ic4 = UpDiv4(ic_group), oc4 = UpDiv4(oc_group);
    // Read the source in its own order (g, o, i, k or g, i, o, k).
    const int outer_count = transpose ? ic_group : oc_group;
    const int inner_count = transpose ? oc_group : ic_group;
    for (int g = 0; g < group; ++g) {
        T* group_dst = dst + g * oc4 * ic4 * kernel * 16;
        for (int outer = 0; outer < outer_count; ++outer) {
            for (int inner = 0; inner < inner_count; ++inner) {
                const int o = transpose ? inner : outer;
                const int i = transpose ? outer : inner;
                // The output lane picks the row of the tile and the input lane its column. For o =
                // 5, i = 2, ic4 = 1 and a 3 x 3 kernel the offset is 1 * 1 * 9 * 16 + 0 + 1 * 4 +
                // 2 = 150.
                T* base = group_dst + (o / 4) * ic4 * kernel * 16 + (i / 4) * kernel * 16 + (o % 4) * 4 + i % 4;
                for (long k = 0; k < kernel; ++k) {
                    // src only ever moves forward, so the loops must nest in the source's order;
                    // the transposed form swaps what outer and inner mean rather than the reading
                    // order. The stride of 16 puts the next kernel position in the next tile.
                    base[k * 16] = *src++;
                }
            }
        }
    }
}

// A length of 1 means one scale shared by all channels; with any other length the array needs an
// entry for each channel.
inline float ScaleOf(const float* scale, int scale_len, int c) {
    return scale[scale_len == 1 ? 0 : c];
}

}  // namespace

// Direction 1 turns NCHW into NHWC, and any other value does the reverse. A null dst asks for an
// in-place conversion; passing src itself as dst does not work, because elements would be
// overwritten before they are read.
template <typename T>
Status DataFormatConverter::ConvertBetweenNCHWAndNHWC(T* src, T* dst, int num, int channel, int height, int width,
                                                      int direction) {
    const long hw = static_cast<long>(height) * width;
    std::vector<T> temp;
    T* out = dst;
    if (out == nullptr) {
        // The in-place form builds the full result aside first, at the cost of a second buffer as
        // large as the tensor.
        temp.assign(static_cast<size_t>(num) * channel * hw, T(0));
        out = temp.data();
    }
    for (int n = 0; n < num; ++n) {
        const long batch = static_cast<long>(n) * channel * hw;
        for (int c = 0; c < channel; ++c) {
            for (long p = 0; p < hw; ++p) {
                // With 3 channels and hw = 4, channel 2 at position 1 is element 2 * 4 + 1 = 9 in
                // NCHW and 1 * 3 + 2 = 5 in NHWC.
                const long nchw = batch + c * hw + p;
                const long nhwc = batch + p * channel + c;
                if (direction == 1) {
                    out[nhwc] = src[nchw];
                } else {
                    out[nchw] = src[nhwc];
                }
            }
        }
    }
    // A zero extent leaves temp empty, and its data pointer may then be null, which memcpy must
    // not be given.
    if (dst == nullptr && !temp.empty()) {
        std::memcpy(src, temp.data(), temp.size() * sizeof(T));
    }
    return Status(KRN_OK);
}

// The template's body is in this source file, so other sources can link only against the types
// instantiated here; a new element type needs a line of its own.
template Status DataFormatConverter::ConvertBetweenNCHWAndNHWC<float>(float*, float*, int, int, int, int, int);
template Status DataFormatConverter::ConvertBetweenNCHWAndNHWC<int8_t>(int8_t*, int8_t*, int, int, int, int, int);
template Status DataFormatConverter::ConvertBetweenNCHWAndNHWC<int16_t>(int16_t*, int16_t*, int, int, int, int, int);
template Status DataFormatConverter::ConvertBetweenNCHWAndNHWC<int32_t>(int32_t*, int32_t*, int, int, int, int, int);
template Status DataFormatConverter::ConvertBetweenNCHWAndNHWC<int64_t>(int64_t*, int64_t*, int, int, int, int, int);

namespace {

// Two-byte elements move as int16_t: one loop serves every type of a width.
template <typename T>
using ConverterWord = std::conditional_t<sizeof(T) == 2, int16_t, T>;

// Applies the raw-pointer conversion to blobs, adding each handle's byte offset before the cast to
// the element type. A null dst rewrites src's memory. Neither blob's descriptor is changed, so
// updating dims or format is left to the caller.
template <typename T>
Status ConvertBlobBetweenNCHWAndNHWC(Blob* src, Blob* dst, int direction) {
    using W = ConverterWord<T>;
    // The dims are read as N, C, H, W in both directions, even when the data itself is NHWC; dst's
    // dims are not consulted.
    const DimsVector& dims = src->GetBlobDesc().dims;
    const BlobHandle& from = src->GetHandle();
    W* src_data = reinterpret_cast<W*>(static_cast<char*>(from.base) + from.bytes_offset);
    W* dst_data = nullptr;
    if (dst) {
        const BlobHandle& to = dst->GetHandle();
        dst_data = reinterpret_cast<W*>(static_cast<char*>(to.base) + to.bytes_offset);
    }
    // Axes past the fourth fold into the width, so no element is left behind.
    const int width = dims.size() > 3 ? DimsVectorUtils::Count(dims, 3) : 1;
    return DataFormatConverter::ConvertBetweenNCHWAndNHWC<W>(src_data, dst_data, DimsFunctionUtils::GetDim(dims, 0),
                                                             DimsFunctionUtils::GetDim(dims, 1),
                                                             DimsFunctionUtils::GetDim(dims, 2), width, direction);
}

}  // namespace

template <typename T>
Status DataFormatConverter::ConvertFromNCHWToNHWC(Blob* src, Blob* dst) {
    return ConvertBlobBetweenNCHWAndNHWC<T>(src, dst, 1);
}

template <typename T>
Status DataFormatConverter::ConvertFromNHWCToNCHW(Blob* src, Blob* dst) {
    return ConvertBlobBetweenNCHWAndNHWC<T>(src, dst, 0);
}

#define KRN_INSTANTIATE_BLOB_CONVERTERS(T)                                  \
    template Status DataFormatConverter::ConvertFromNCHWToNHWC<T>(Blob*, Blob*); \
    template Status DataFormatConverter::ConvertFromNHWCToNCHW<T>(Blob*, Blob*)
KRN_INSTANTIATE_BLOB_CONVERTERS(float);
KRN_INSTANTIATE_BLOB_CONVERTERS(int8_t);
KRN_INSTANTIATE_BLOB_CONVERTERS(int16_t);
KRN_INSTANTIATE_BLOB_CONVERTERS(int32_t);
// The bfloat16 form runs the int16_t loop, so its bits are moved as they are, without a round trip
// through float.
KRN_INSTANTIATE_BLOB_CONVERTERS(bfp16_struct);
#undef KRN_INSTANTIATE_BLOB_CONVERTERS

// As with the general form, a null dst converts src in place.
Status DataFormatConverter::ConvertFromNCHWToNHWCFloat(float* src, float* dst, int num, int channel, int height,
                                                       int width) {
    return ConvertBetweenNCHWAndNHWC<float>(src, dst, num, channel, height, width, 1);
}

Status DataFormatConverter::ConvertFromNHWCToNCHWFloat(float* src, float* dst, int num, int channel, int height,
                                                       int width) {
    return ConvertBetweenNCHWAndNHWC<float>(src, dst, num, channel, height, width, 0);
}

Status DataFormatConverter::ConvertFromGOIHWToGOIHW16Float(float* src, float* dst, int group, int input_channel,
                                                           int output_channel, int height, int width, bool transpose) {
    GOIHWToGOIHW16(src, dst, group, input_channel, output_channel, height, width, transpose);
    return Status(KRN_OK);
}

// The half values are moved as 16-bit patterns, with no arithmetic on them.
Status DataFormatConverter::ConvertFromGOIHWToGOIHW16Half(short* src, short* dst, int group, int input_channel,
                                                          int output_channel, int height, int width, bool transpose) {
    GOIHWToGOIHW16(src, dst, group, input_channel, output_channel, height, width, transpose);
    return Status(KRN_OK);
}

Status DataFormatConverter::ConvertFromGOIHWToGOIHW16Int8(signed char* src, signed char* dst, int group,
                                                          int input_channel, int output_channel, int height, int width,
                                                          bool transpose) {
    GOIHWToGOIHW16(src, dst, group, input_channel, output_channel, height, width, transpose);
    return Status(KRN_OK);
}

// Source and destination share the packed layout, so only type and scale change. Padding lanes of
// dst are not written.
Status DataFormatConverter::ConvertFromInt8ToFloatNCHW4(signed char* src, float* dst, float* scale, int scale_len,
                                                        int num, int channel, int height, int width) {
    const long hw = static_cast<long>(height) * width;
    const int blocks = UpDiv4(channel);
    for (int n = 0; n < num; ++n) {
        for (int c = 0; c < channel; ++c) {
            // For channel 5 of the first batch with hw = 10 the base is 1 * 4 * 10 + 1 = 41, and
            // the loop goes on to 45, 49 and so on.
            const long base = (static_cast<long>(n) * blocks + c / 4) * 4 * hw + c % 4;
            const float s = ScaleOf(scale, scale_len, c);
            for (long p = 0; p < hw; ++p) {
                dst[base + 4 * p] = static_cast<float>(src[base + 4 * p]) * s;
            }
        }
    }
    return Status(KRN_OK);
}

// Changes the layout as well as the type: the input keeps all channels of a position together,
// padded to c4, while the output is packed in blocks of four channels. Padding is neither read nor
// written.
Status DataFormatConverter::ConvertFromInt8ToFloatNHWC4(signed char* src, float* dst, float* scale, int scale_len,
                                                        int num, int channel, int height, int width) {
    const long hw = static_cast<long>(height) * width;
    const int blocks = UpDiv4(channel);
    const int c4 = blocks * 4;
    for (int n = 0; n < num; ++n) {
        for (long p = 0; p < hw; ++p) {
            const signed char* in = src + (static_cast<long>(n) * hw + p) * c4;
            for (int c = 0; c < channel; ++c) {
                // With 6 channels and hw = 10, channel 5 at position 2 is read from 2 * 8 + 5 = 21
                // and written to 1 * 4 * 10 + 4 * 2 + 1 = 49.
                dst[(static_cast<long>(n) * blocks + c / 4) * 4 * hw + 4 * p + c % 4] =
                    static_cast<float>(in[c]) * ScaleOf(scale, scale_len, c);
            }
        }
    }
    return Status(KRN_OK);
}

// Nothing is padded here, so each value keeps its index; channels are walked separately only to
// pick their scale.
Status DataFormatConverter::ConvertFromInt8ToFloatNCHW(signed char* src, float* dst, float* scale, int scale_len,
                                                       int num, int channel, int height, int width) {
    const long hw = static_cast<long>(height) * width;
    for (int n = 0; n < num; ++n) {
        for (int c = 0; c < channel; ++c) {
            const long base = (static_cast<long>(n) * channel + c) * hw;
            const float s = ScaleOf(scale, scale_len, c);
            for (long p = 0; p < hw; ++p) {
                dst[base + p] = static_cast<float>(src[base + p]) * s;
            }
        }
    }
    return Status(KRN_OK);
}

// The order stays the same, so one flat loop will do. A float holds integers exactly up to 2^24;
// larger values may be rounded.
Status DataFormatConverter::ConvertFromInt64ToFloatNCHW(long long* src, float* dst, int num, int channel, int height,
                                                        int width) {
    const long count = static_cast<long>(num) * channel * height * width;
    for (long i = 0; i < count; ++i) {
        dst[i] = static_cast<float>(src[i]);
    }
    return Status(KRN_OK);
}

// Reorders and widens in one pass, so no int64 copy is needed, but src and dst must be separate
// buffers.
Status DataFormatConverter::ConvertFromInt64NHWCToFloatNCHW(long long* src, float* dst, int num, int channel,
                                                            int height, int width) {
    const long hw = static_cast<long>(height) * width;
    for (int n = 0; n < num; ++n) {
        const long batch = static_cast<long>(n) * channel * hw;
        for (int c = 0; c < channel; ++c) {
            for (long p = 0; p < hw; ++p) {
                dst[batch + c * hw + p] = static_cast<float>(src[batch + p * channel + c]);
            }
        }
    }
    return Status(KRN_OK);
}

// transpose does not stand for NHWC input: it selects a source whose rows are stored n, y, c, x.
Status DataFormatConverter::ConvertFromNCHWToNCHW4Float(float* src, float* dst, int num, int channel, int height,
                                                        int width, bool transpose) {
    NCHWToNC4HW4(src, dst, num, channel, height, width, transpose);
    return Status(KRN_OK);
}

Status DataFormatConverter::ConvertFromNCHWToNCHW4Half(short* src, short* dst, int num, int channel, int height,
                                                       int width, bool transpose) {
    NCHWToNC4HW4(src, dst, num, channel, height, width, transpose);
    return Status(KRN_OK);
}

// The output is always plain NCHW; the transposed row order has no way back here.
Status DataFormatConverter::ConvertFromNCHW4ToNCHWFloat(float* src, float* dst, int num, int channel, int height,
                                                        int width) {
    NC4HW4ToNCHW(src, dst, num, channel, height, width);
    return Status(KRN_OK);
}

Status DataFormatConverter::ConvertFromNCHW4ToNCHWHalf(short* src, short* dst, int num, int channel, int height,
                                                       int width) {
    NC4HW4ToNCHW(src, dst, num, channel, height, width);
    return Status(KRN_OK);
}

// hw is the plane size already multiplied out. Here all channels of a position sit together,
// padded to a multiple of four, unlike the float packing that splits them into blocks.
Status DataFormatConverter::ConvertFromNCHWToNHWC4Int8(signed char* src, signed char* dst, int num, int channel,
                                                       int hw) {
    const int c4 = UpDiv4(channel) * 4;
    for (int n = 0; n < num; ++n) {
        const signed char* in = src + static_cast<long>(n) * channel * hw;
        signed char* out = dst + static_cast<long>(n) * hw * c4;
        for (int p = 0; p < hw; ++p) {
            for (int c = 0; c < c4; ++c) {
                // With 3 channels and hw = 5, position 1 takes out[6] from in[2 * 5 + 1] = in[11],
                // and out[7] is the zero padding.
                out[static_cast<long>(p) * c4 + c] = c < channel ? in[static_cast<long>(c) * hw + p] : 0;
            }
        }
    }
    return Status(KRN_OK);
}

// channel must be the real count, not the padded one: the source still strides by c4, so with 5
// channels the last 3 bytes of each group of 8 are skipped.
Status DataFormatConverter::ConvertFromNHWC4ToNCHWInt8(signed char* src, signed char* dst, int num, int channel,
                                                       int hw) {
    const int c4 = UpDiv4(channel) * 4;
    for (int n = 0; n < num; ++n) {
        const signed char* in = src + static_cast<long>(n) * hw * c4;
        signed char* out = dst + static_cast<long>(n) * channel * hw;
        for (int c = 0; c < channel; ++c) {
            for (int p = 0; p < hw; ++p) {
                out[static_cast<long>(c) * hw + p] = in[static_cast<long>(p) * c4 + c];
            }
        }
    }
    return Status(KRN_OK);
}

}  // namespace krni
