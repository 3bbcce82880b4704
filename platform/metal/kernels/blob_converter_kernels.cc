// Kernels that move a tensor between a blob and a mat (the Metal blob
// converter) or between the two blob layouts (Reformat), all shaped by a
// MetalBlobConvertParams record at buffer index 2 (index 1 beside a texture).
//
// Element kinds: an "ftype" blob element is a half (the library is built for
// half blobs); "nchw_f" blobs and float mats hold floats; half mats halves;
// int32 kernels move 32-bit integers unchanged. Arithmetic is float, halves
// are narrowed to nearest even. 8-bit outputs are rounded as the CPU blob
// converter rounds them (add 0.5, clamp to [0, 255], truncate; NaN gives 0);
// texels are read as byte / 255 and written as value * 255 rounded that way.
// NC4HW4 padding lanes are written zero.
//
// Values: mat to blob, blob = mat * scale[c] + bias[c]; blob to mat, mat =
// blob * scale[c] + bias[c]; tensor kernels copy the values, -0 included,
// when every scale is 1 and every bias 0. Tensor kernels read per-channel
// floats (scale at index 3, bias at 4); image kernels read the record's four
// lanes, and exchange colour channels 0 and 2 when reverse_channel is 1. An
// image pixel carries three colour bytes, and a fourth (alpha) that meets
// blob channel 3 only for a four-channel blob; blob channels without a pixel
// byte are written zero, pixel bytes without a blob channel 0 (alpha 255).
//
// Batches: every item is converted. A buffer holds the images one after the
// other; a texture holds them stacked, image n at rows n * height.
//
// Bindings: converter kernels write index 0 and read index 1; Reformat reads
// its input at 0 and writes its output at 1.

#include <cstdint>

#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

struct HalfElement {
    using Storage = uint16_t;
    static float Load(const Storage* p) { return LoadHalf(p); }
    static void Store(Storage* p, float value) { StoreHalf(p, value); }
};

struct FloatElement {
    using Storage = float;
    static float Load(const Storage* p) { return *p; }
    static void Store(Storage* p, float value) { *p = value; }
};

struct Int32Element {
    using Storage = int32_t;
    static float Load(const Storage* p) { return static_cast<float>(*p); }
};

// kBound: the blob's data format is the inline word at index 5 (0 NCHW, 4
// NC4HW4), for the one kernel that serves both layouts.
enum class Layout { kNchw, kNc4hw4, kBound };

struct ConvertExtents {
    size_t width = 0;
    size_t height = 0;
    size_t size = 0;
    size_t channel = 0;
    size_t slice = 0;
    size_t batch = 0;
};

// False (the group failed) for a negative extent or fewer slices than the
// channels need.
bool ReadExtents(KernelGroup& group, const MetalBlobConvertParams& record, ConvertExtents* e) {
    if (!Extents(group, {{record.width, &e->width},
                         {record.height, &e->height},
                         {record.size, &e->size},
                         {record.channel, &e->channel},
                         {record.slice, &e->slice},
                         {record.batch, &e->batch}})) {
        return false;
    }
    if (e->slice < Slices(e->channel)) {
        group.Fail("kernel %s: %zu slices for %zu channels", group.kernel().c_str(), e->slice, e->channel);
        return false;
    }
    return true;
}

bool IsPacked(KernelGroup& group, Layout layout) {
    if (layout != Layout::kBound) {
        return layout == Layout::kNc4hw4;
    }
    const int32_t* format = group.Record<int32_t>(5);
    if (!format) {
        return false;
    }
    if (*format != 0 && *format != 4) {
        group.Fail("kernel %s: blob data format %d", group.kernel().c_str(), *format);
    }
    return *format == 4;
}

size_t BlobOffset(bool packed, size_t n, size_t c, size_t i, const ConvertExtents& e) {
    return packed ? Nc4hw4Offset(n, c, i, e.slice, e.size) : NchwOffset(n, c, i, e.channel, e.size);
}

template <typename T>
bool RequireTensor(KernelGroup& group, const BufferView<T>& view, bool packed, const ConvertExtents& e,
                   const char* what) {
    return packed ? RequireElements(group, view, {e.batch, e.slice, e.size, 4}, what)
                  : RequireElements(group, view, {e.batch, e.channel, e.size}, what);
}

// One thread per (position, channel quad or channel, batch item): a quad when
// either side is NC4HW4, a channel otherwise.
template <typename Src, typename Dst, Layout kSrcLayout, Layout kDstLayout, bool kScaled, NSUInteger kSrcIndex,
          NSUInteger kDstIndex>
void TensorKernel(KernelGroup& group) {
    const MetalBlobConvertParams* record = group.Record<MetalBlobConvertParams>(2);
    BufferView<const typename Src::Storage> source = group.Buffer<const typename Src::Storage>(kSrcIndex);
    BufferView<typename Dst::Storage> destination = group.Buffer<typename Dst::Storage>(kDstIndex);
    ConvertExtents e;
    if (!record || group.failed() || !ReadExtents(group, *record, &e)) {
        return;
    }
    const bool src_packed = IsPacked(group, kSrcLayout);
    const bool dst_packed = IsPacked(group, kDstLayout);
    if (group.failed() || !RequireTensor(group, source, src_packed, e, "source") ||
        !RequireTensor(group, destination, dst_packed, e, "destination")) {
        return;
    }
    BufferView<const float> scale, bias;
    if (kScaled) {
        scale = group.Buffer<const float>(3);
        bias = group.Buffer<const float>(4);
        if (!group.Require(scale, e.channel, "scale") || !group.Require(bias, e.channel, "bias")) {
            return;
        }
    }
    // Scales of 1 and biases of 0 copy the values, as the CPU converter does:
    // -0 * 1 + 0 would give +0, and a -0 input must stay -0 (1 / -0 is -inf).
    bool identity = true;
    for (size_t c = 0; kScaled && c < e.channel; ++c) {
        identity = identity && scale.data[c] == 1.0f && bias.data[c] == 0.0f;
    }
    const size_t lanes = src_packed || dst_packed ? 4 : 1;
    const size_t rows = lanes == 4 ? e.slice : e.channel;
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= e.size || grid.y >= rows || grid.z >= e.batch) {
            return;
        }
        for (size_t lane = 0; lane < lanes; ++lane) {
            const size_t c = grid.y * lanes + lane;
            if (c >= e.channel) {
                if (dst_packed) {
                    destination.data[BlobOffset(true, grid.z, c, grid.x, e)] = typename Dst::Storage();
                }
                continue;
            }
            typename Dst::Storage* to = destination.data + BlobOffset(dst_packed, grid.z, c, grid.x, e);
            const typename Src::Storage* from = source.data + BlobOffset(src_packed, grid.z, c, grid.x, e);
            if constexpr (kScaled) {
                const float value = Src::Load(from);
                Dst::Store(to, identity ? value : value * scale.data[c] + bias.data[c]);
            } else {
                *to = *from;
            }
        }
    });
}

uint8_t RoundToByte(float value) {
    float r = value + 0.5f;
    r = r > 0.0f ? r : 0.0f;
    r = r < 255.0f ? r : 255.0f;
    return static_cast<uint8_t>(r);
}

// Image n, row y, column x of a mat whose images are `height` rows high.
struct PixelAt {
    size_t n;
    size_t y;
    size_t x;
};

// A BGRA8 (or RGBA8) texture: bytes in memory order, normalised.
struct TexturePixels {
    static constexpr size_t kChannels = 4;
    static constexpr float kFull = 1.0f;

    bool Bind(KernelGroup& group, NSUInteger index, const ConvertExtents& e) {
        view = group.Texture(index);
        size_t rows = 0;
        if (!view.data || !CheckedProduct({e.batch, e.height}, &rows)) {
            return false;
        }
        if (view.width < e.width || view.height < rows) {
            group.Fail("kernel %s: %zu images of %zux%zu exceed the %lux%lu texture", group.kernel().c_str(), e.batch,
                       e.width, e.height, view.width, view.height);
            return false;
        }
        height = e.height;
        return true;
    }
    unsigned char* At(const PixelAt& p, size_t k) const {
        return view.data + ((p.n * height + p.y) * view.width + p.x) * 4 + k;
    }
    float Read(const PixelAt& p, size_t k) const { return static_cast<float>(*At(p, k)) * (1.0f / 255.0f); }
    void Write(const PixelAt& p, size_t k, float value) const { *At(p, k) = RoundToByte(value * 255.0f); }

    TextureView view;
    size_t height = 0;
};

// Interleaved bytes, kBytes a pixel, images one after the other.
template <size_t kBytes>
struct BufferPixels {
    static constexpr size_t kChannels = kBytes;
    static constexpr float kFull = 255.0f;

    bool Bind(KernelGroup& group, NSUInteger index, const ConvertExtents& e) {
        view = group.Buffer<uint8_t>(index);
        width = e.width;
        height = e.height;
        return RequireElements(group, view, {e.batch, e.height, e.width, kBytes}, "image");
    }
    uint8_t* At(const PixelAt& p, size_t k) const { return view.data + ((p.n * height + p.y) * width + p.x) * kBytes + k; }
    float Read(const PixelAt& p, size_t k) const { return static_cast<float>(*At(p, k)); }
    void Write(const PixelAt& p, size_t k, float value) const { *At(p, k) = RoundToByte(value); }

    BufferView<uint8_t> view;
    size_t width = 0;
    size_t height = 0;
};

// Channels 0 and 2 exchanged when reversing.
size_t ColourChannel(size_t c, bool reverse) {
    return reverse && (c == 0 || c == 2) ? 2 - c : c;
}

// The image kernels' common start: record, extents, blob binding and pixels.
// `used` is the number of blob channels that meet a pixel byte.
template <typename Pixels, typename Blob>
struct ImageDispatch {
    bool Begin(KernelGroup& group, NSUInteger blob_index, NSUInteger pixel_index, NSUInteger record_index,
               bool packed) {
        record = group.Record<MetalBlobConvertParams>(record_index);
        blob = group.Buffer<typename Blob::Storage>(blob_index);
        if (!record || group.failed() || !ReadExtents(group, *record, &e)) {
            return false;
        }
        size_t plane = 0;
        if (!CheckedProduct({e.width, e.height}, &plane) || plane > e.size) {
            group.Fail("kernel %s: a %zux%zu image on a plane of %zu", group.kernel().c_str(), e.width, e.height,
                       e.size);
            return false;
        }
        const size_t pixel_channels = Pixels::kChannels == 4 && e.channel == 4 ? 4 : 3;
        used = e.channel < pixel_channels ? e.channel : pixel_channels;
        reverse = record->reverse_channel == 1;
        return RequireTensor(group, blob, packed, e, "blob") && pixels.Bind(group, pixel_index, e);
    }

    const MetalBlobConvertParams* record = nullptr;
    BufferView<typename Blob::Storage> blob;
    ConvertExtents e;
    Pixels pixels;
    size_t used = 0;
    bool reverse = false;
};

// One thread per (x, y) of the image, over every batch item.
template <typename Pixels, typename Blob, bool kPacked, NSUInteger kBlobIndex, NSUInteger kPixelIndex,
          NSUInteger kRecordIndex>
void ImageToBlobKernel(KernelGroup& group) {
    ImageDispatch<Pixels, Blob> d;
    if (!d.Begin(group, kBlobIndex, kPixelIndex, kRecordIndex, kPacked)) {
        return;
    }
    const size_t channels = kPacked ? d.e.slice * 4 : d.e.channel;
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= d.e.width || grid.y >= d.e.height || grid.z != 0) {
            return;
        }
        const size_t i = grid.y * d.e.width + grid.x;
        for (size_t n = 0; n < d.e.batch; ++n) {
            for (size_t c = 0; c < channels; ++c) {
                float value = 0.0f;
                if (c < d.used) {
                    value = d.pixels.Read({n, grid.y, grid.x}, ColourChannel(c, d.reverse)) * d.record->scale[c] +
                            d.record->bias[c];
                }
                Blob::Store(d.blob.data + BlobOffset(kPacked, n, c, i, d.e), value);
            }
        }
    });
}

template <typename Pixels, typename Blob, bool kPacked, NSUInteger kBlobIndex, NSUInteger kPixelIndex,
          NSUInteger kRecordIndex>
void BlobToImageKernel(KernelGroup& group) {
    ImageDispatch<Pixels, Blob> d;
    if (!d.Begin(group, kBlobIndex, kPixelIndex, kRecordIndex, kPacked)) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= d.e.width || grid.y >= d.e.height || grid.z != 0) {
            return;
        }
        const size_t i = grid.y * d.e.width + grid.x;
        for (size_t n = 0; n < d.e.batch; ++n) {
            for (size_t k = 0; k < Pixels::kChannels; ++k) {
                const size_t c = ColourChannel(k, d.reverse);
                float value = k == 3 ? Pixels::kFull : 0.0f;
                if (c < d.used) {
                    value = Blob::Load(d.blob.data + BlobOffset(kPacked, n, c, i, d.e)) * d.record->scale[c] +
                            d.record->bias[c];
                }
                d.pixels.Write({n, grid.y, grid.x}, k, value);
            }
        }
    });
}

}  // namespace

// Mat to blob: destination (the blob) at 0, the mat at 1.
MTL_STANDIN_KERNEL("data_converter_nchw_2_nc4hw4_float_v2",
                   (TensorKernel<FloatElement, HalfElement, Layout::kNchw, Layout::kNc4hw4, true, 1, 0>));
MTL_STANDIN_KERNEL("data_converter_nchw_float2ftype",
                   (TensorKernel<FloatElement, HalfElement, Layout::kNchw, Layout::kNchw, true, 1, 0>));
MTL_STANDIN_KERNEL("data_converter_nchw_2_nc4hw4_half_v2",
                   (TensorKernel<HalfElement, HalfElement, Layout::kNchw, Layout::kNc4hw4, true, 1, 0>));
MTL_STANDIN_KERNEL("data_converter_nchw_half2ftype",
                   (TensorKernel<HalfElement, HalfElement, Layout::kNchw, Layout::kNchw, true, 1, 0>));
MTL_STANDIN_KERNEL("data_converter_nchw_2_nc4hw4_int32_v2",
                   (TensorKernel<Int32Element, Int32Element, Layout::kNchw, Layout::kNc4hw4, false, 1, 0>));
// Blob to mat: destination (the mat) at 0, the blob at 1.
MTL_STANDIN_KERNEL("data_converter_nc4hw4_2_nchw_int322float_v2",
                   (TensorKernel<Int32Element, FloatElement, Layout::kBound, Layout::kNchw, true, 1, 0>));
MTL_STANDIN_KERNEL("data_converter_nc4hw4_2_nchw_float_v2",
                   (TensorKernel<HalfElement, FloatElement, Layout::kNc4hw4, Layout::kNchw, true, 1, 0>));
MTL_STANDIN_KERNEL("data_converter_nchw_ftype2float",
                   (TensorKernel<HalfElement, FloatElement, Layout::kNchw, Layout::kNchw, true, 1, 0>));
MTL_STANDIN_KERNEL("data_converter_nc4hw4_2_nchw_half_v2",
                   (TensorKernel<HalfElement, HalfElement, Layout::kNc4hw4, Layout::kNchw, true, 1, 0>));
MTL_STANDIN_KERNEL("data_converter_nchw_ftype2half",
                   (TensorKernel<HalfElement, HalfElement, Layout::kNchw, Layout::kNchw, true, 1, 0>));
MTL_STANDIN_KERNEL("data_converter_nc4hw4_2_nchw_int32_v2",
                   (TensorKernel<Int32Element, Int32Element, Layout::kNc4hw4, Layout::kNchw, false, 1, 0>));
// Either direction: destination at 0, source at 1.
MTL_STANDIN_KERNEL("data_converter_nchw_int",
                   (TensorKernel<Int32Element, Int32Element, Layout::kNchw, Layout::kNchw, false, 1, 0>));

// Images: a texture at texture index 0 with the blob at 0 and the record at
// 1; byte buffers with the destination at 0, the source at 1, the record at 2.
MTL_STANDIN_KERNEL("image_converter_texture_bgra8888_2_buffer_nc4hw4",
                   (ImageToBlobKernel<TexturePixels, HalfElement, true, 0, 0, 1>));
MTL_STANDIN_KERNEL("image_converter_texture_bgra8888_2_buffer_nchw_f",
                   (ImageToBlobKernel<TexturePixels, FloatElement, false, 0, 0, 1>));
MTL_STANDIN_KERNEL("image_converter_buffer_bgr_2_buffer_nc4hw4",
                   (ImageToBlobKernel<BufferPixels<3>, HalfElement, true, 0, 1, 2>));
MTL_STANDIN_KERNEL("image_converter_buffer_nc4hw4_2_texture_bgra8888",
                   (BlobToImageKernel<TexturePixels, HalfElement, true, 0, 0, 1>));
MTL_STANDIN_KERNEL("image_converter_buffer_nchw_f_2_texture_bgra8888",
                   (BlobToImageKernel<TexturePixels, FloatElement, false, 0, 0, 1>));
MTL_STANDIN_KERNEL("image_converter_buffer_nc4hw4_2_buffer_bgra",
                   (BlobToImageKernel<BufferPixels<4>, HalfElement, true, 1, 0, 2>));
MTL_STANDIN_KERNEL("image_converter_buffer_nc4hw4_2_buffer_bgr",
                   (BlobToImageKernel<BufferPixels<3>, HalfElement, true, 1, 0, 2>));

// Reformat: the input at 0, the output at 1, elements copied unchanged on the
// grid (positions, channel quads, batch).
MTL_STANDIN_KERNEL("nchw_buffer_nc4hw4_buffer",
                   (TensorKernel<HalfElement, HalfElement, Layout::kNchw, Layout::kNc4hw4, false, 0, 1>));
MTL_STANDIN_KERNEL("nc4hw4_buffer_nchw_buffer",
                   (TensorKernel<HalfElement, HalfElement, Layout::kNc4hw4, Layout::kNchw, false, 0, 1>));
MTL_STANDIN_KERNEL("nchw_buffer_nc4hw4_buffer_int32",
                   (TensorKernel<Int32Element, Int32Element, Layout::kNchw, Layout::kNc4hw4, false, 0, 1>));
MTL_STANDIN_KERNEL("nc4hw4_buffer_nchw_buffer_int32",
                   (TensorKernel<Int32Element, Int32Element, Layout::kNc4hw4, Layout::kNchw, false, 0, 1>));

}  // namespace mtl_standin
