#ifndef KRN_DEVICE_CPU_ACC_CPU_CONV_ACC_UTILS_H_
#define KRN_DEVICE_CPU_ACC_CPU_CONV_ACC_UTILS_H_

#include <cstdint>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/blob_int8.h"
#include "krn/core/status.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

struct ConvLayerParam;
struct ConvLayerResource;

// Steps the CPU convolution family shares. The reference kernels trust their
// arguments, so everything they will read is checked here first.

// A per-channel list as the kernels take it: one value for every channel, or
// one per channel.
template <typename T>
struct ChannelList {
    const T* data = nullptr;
    int count     = 0;
    // Entry c, or entry 0 of a one-value list.
    T operator[](int c) const { return data[count == 1 ? 0 : c]; }
};

// The list in `buffer` when it holds one value or at least `channels`;
// 0x1000 otherwise. An empty buffer is refused unless `empty_is_zero`, which
// stands a single 0 in for it (int8 zero points of symmetric models).
Status FloatChannelList(const RawBuffer& buffer, int channels, ChannelList<float>* list);
Status Int8ChannelList(const RawBuffer& buffer, int channels, bool empty_is_zero, ChannelList<int8_t>* list);

// A list of one entry per channel.
template <typename T>
ChannelList<T> ListOf(const std::vector<T>& values) {
    return {values.data(), static_cast<int>(values.size())};
}

// ListOf(values) when they hold one value or at least `channels`; 0x1000
// otherwise.
Status FitChannelList(const std::vector<int8_t>& values, int channels, ChannelList<int8_t>* list);

// The scale and zero point of each channel of dims[1] of an int8 blob, by
// the one reading of its record (Int8ScalesRefusal); 0x1000 "Error: param
// is nil" for a blob without a record, 0x1000 naming the blob for a record
// that does not serve its channels.
Status BlobChannelScales(Blob* blob, Int8ChannelScales* channels);

// numerator[c] / output scale[c] for the `channels` output channels, 0 where
// the output scale is below the smallest normal float.
Status BuildOutputRatio(const ChannelList<float>& numerator, Blob* output, int channels, RawBuffer* ratio);

// Checks the record and blobs of a convolution over `axes` spatial axes
// (innermost first in the record) before a kernel reads them: equal batch,
// rank 2 + axes, kernels, strides and dilations of at least 1, a begin and end
// pad per axis, a group dividing both channel counts (0x1000 "Error:
// ConvLayerParam is invalid"); filter and bias holding what the kernel reads,
// int8 filters for int8 outputs and float filters otherwise, and a fused
// addend the size of the output (0x1000 "Error: ConvLayerResource does not fit
// the layer"). `deconv` selects the [ic][oc / group][k...] filter layout.
Status CheckConvShapes(const ConvLayerParam* param, const ConvLayerResource* resource,
                       const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs, int axes, bool deconv);

// Requantisation scales of an int8 output (weight scale / output scale) and,
// with a fused addition, the addend's ratio (its scale / output scale), each
// built when still empty. 0x1000 "Error: param is nil" without weight scales.
Status BuildConvInt8Scales(const ConvLayerParam* param, const ConvLayerResource* resource,
                           const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                           RawBuffer* scale_buffer, RawBuffer* add_scale_buffer);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_CONV_ACC_UTILS_H_
