// Kernels of the Metal mat converter: resize, crop, affine warp, constant
// borders and grey conversion of BGRA8 textures, constant borders of float
// tensors, and the copies between textures or buffers and host staging
// buffers. Image kernels read texels normalised to [0, 1] and write them back
// rounded to 8 bits; copies move bytes unchanged. Sampling positions follow
// the CPU mat converter, so results agree with it within one level. Reads
// outside the source give 0 (crop) or the border value; threads outside the
// destination are skipped.

#include <array>
#include <cmath>
#include <cstdint>

#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_mat_converter_records.h"

namespace mtl_standin {

namespace {

// Four bytes a texel, in memory order (B, G, R, A for BGRA8).
struct Texel {
    float value[4];
};

float UnormRead(const TextureView& texture, size_t x, size_t y, size_t k) {
    return static_cast<float>(texture.data[(y * texture.width + x) * 4 + k]) * (1.0f / 255.0f);
}

Texel ReadTexel(const TextureView& texture, size_t x, size_t y) {
    Texel texel;
    for (size_t k = 0; k < 4; ++k) texel.value[k] = UnormRead(texture, x, y, k);
    return texel;
}

uint8_t UnormByte(float value) {
    const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    return static_cast<uint8_t>(std::lround(clamped * 255.0f));
}

void WriteTexel(TextureView& texture, size_t x, size_t y, const Texel& texel) {
    unsigned char* out = texture.data + (y * texture.width + x) * 4;
    for (size_t k = 0; k < 4; ++k) out[k] = UnormByte(texel.value[k]);
}

Texel Uniform(float value) {
    return Texel{{value, value, value, value}};
}

// Fails the group unless every extent of the record is at least 0.
bool NonNegative(KernelGroup& group, std::initializer_list<int32_t> extents) {
    for (int32_t extent : extents) {
        if (extent < 0) {
            group.Fail("kernel %s: negative extent in its record", group.kernel().c_str());
            return false;
        }
    }
    return true;
}

// Fails the group when the record describes a source larger than its texture.
bool SourceFits(KernelGroup& group, const TextureView& texture, int32_t width, int32_t height) {
    if (static_cast<NSUInteger>(width) > texture.width || static_cast<NSUInteger>(height) > texture.height) {
        group.Fail("kernel %s: record source %dx%d exceeds its %lux%lu texture", group.kernel().c_str(), width, height,
                   texture.width, texture.height);
        return false;
    }
    return true;
}

// Extents of a record that must not be negative, beyond the source's.
using Extents = std::array<int32_t, 4>;

// The record at `index` of a kernel that reads texture 0, or null (the group
// failed) when it is missing, an extent is negative or the record's source
// (width x height) is larger than the texture.
template <typename Record>
const Record* SourceRecord(KernelGroup& group, NSUInteger index, const TextureView& source,
                           Extents (*extents)(const Record&)) {
    const Record* record = group.Record<Record>(index);
    if (!record || group.failed()) {
        return nullptr;
    }
    const Extents more = extents(*record);
    if (!NonNegative(group, {record->width, record->height, more[0], more[1], more[2], more[3]}) ||
        !SourceFits(group, source, record->width, record->height)) {
        return nullptr;
    }
    return record;
}

// The source sample of destination index i and its fraction, as the CPU mat
// converter places them: s kept in [0, border - 2] (-1 for a border of 1,
// whose weight then rests on s + 1), f in [0, 1].
void SourcePosition(int64_t i, double scale, int64_t border, int64_t* s, float* f) {
    float position = static_cast<float>((i + 0.5) * scale - 0.5);
    int64_t sample = static_cast<int64_t>(std::floor(position));
    position -= static_cast<float>(sample);
    if (sample < 0) {
        sample = 0;
        position = 0.0f;
    }
    if (sample >= border - 1) {
        sample = border - 2;
        position = 1.0f;
    }
    *s = sample;
    *f = position;
}

int64_t Clamp(int64_t value, int64_t low, int64_t high) {
    return value < low ? low : (value > high ? high : value);
}

// "mat_converter_texture_n8uc4_resize_nearest" / "..._linear": texture 0 to
// texture 1, record at buffer 0; grid (resized width, resized height).
template <bool kLinear>
void ResizeKernel(KernelGroup& group) {
    TextureView source = group.Texture(0);
    TextureView destination = group.Texture(1);
    const MetalResizeParams* record = SourceRecord<MetalResizeParams>(group, 0, source, [](const MetalResizeParams& r) {
        return Extents{r.resized_width, r.resized_height};
    });
    if (!record) {
        return;
    }
    const int64_t src_w = record->width, src_h = record->height;
    const int64_t w = record->resized_width, h = record->resized_height;
    if (src_w == 0 || src_h == 0) {
        return;
    }
    const double scale_x = static_cast<double>(src_w) / static_cast<double>(w > 0 ? w : 1);
    const double scale_y = static_cast<double>(src_h) / static_cast<double>(h > 0 ? h : 1);
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= static_cast<NSUInteger>(w) || grid.y >= static_cast<NSUInteger>(h) ||
            grid.x >= destination.width || grid.y >= destination.height) {
            return;
        }
        int64_t sx = 0, sy = 0;
        float fx = 0.0f, fy = 0.0f;
        SourcePosition(static_cast<int64_t>(grid.x), scale_x, src_w, &sx, &fx);
        SourcePosition(static_cast<int64_t>(grid.y), scale_y, src_h, &sy, &fy);
        if (!kLinear) {
            const int64_t nx = Clamp(fx <= 0.5f ? sx : sx + 1, 0, src_w - 1);
            const int64_t ny = Clamp(fy <= 0.5f ? sy : sy + 1, 0, src_h - 1);
            WriteTexel(destination, grid.x, grid.y, ReadTexel(source, nx, ny));
            return;
        }
        const int64_t x0 = Clamp(sx, 0, src_w - 1), x1 = Clamp(sx + 1, 0, src_w - 1);
        const int64_t y0 = Clamp(sy, 0, src_h - 1), y1 = Clamp(sy + 1, 0, src_h - 1);
        Texel out;
        for (size_t k = 0; k < 4; ++k) {
            const float top = (1.0f - fx) * UnormRead(source, x0, y0, k) + fx * UnormRead(source, x1, y0, k);
            const float bottom = (1.0f - fx) * UnormRead(source, x0, y1, k) + fx * UnormRead(source, x1, y1, k);
            out.value[k] = (1.0f - fy) * top + fy * bottom;
        }
        WriteTexel(destination, grid.x, grid.y, out);
    });
}

// "mat_converter_texture_n8uc4_crop": texture 0 to texture 1, record at
// buffer 0; grid (crop width, crop height).
void CropKernel(KernelGroup& group) {
    TextureView source = group.Texture(0);
    TextureView destination = group.Texture(1);
    const MetalCropParams* record = SourceRecord<MetalCropParams>(group, 0, source, [](const MetalCropParams& r) {
        return Extents{r.crop_width, r.crop_height};
    });
    if (!record) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= static_cast<NSUInteger>(record->crop_width) ||
            grid.y >= static_cast<NSUInteger>(record->crop_height) || grid.x >= destination.width ||
            grid.y >= destination.height) {
            return;
        }
        const int64_t sx = int64_t(grid.x) + record->top_left_x;
        const int64_t sy = int64_t(grid.y) + record->top_left_y;
        const bool inside = sx >= 0 && sy >= 0 && sx < record->width && sy < record->height;
        WriteTexel(destination, grid.x, grid.y, inside ? ReadTexel(source, sx, sy) : Uniform(0.0f));
    });
}

// "mat_converter_texture_n8uc4_warpaffine_nearest_const" / "..._linear_const":
// texture 0 to texture 1, record at buffer 0; grid (destination width,
// height). Positions are formed as the CPU converter forms them: in 1/1024
// pixel units, then rounded to 1/32 pixel; neighbourhoods that miss the source
// entirely take the border value, and so do samples outside it.
template <bool kLinear>
void WarpAffineKernel(KernelGroup& group) {
    TextureView source = group.Texture(0);
    TextureView destination = group.Texture(1);
    const MetalWarpAffineParams* record =
        SourceRecord<MetalWarpAffineParams>(group, 0, source, [](const MetalWarpAffineParams& r) {
            return Extents{r.resized_width, r.resized_height};
        });
    if (!record) {
        return;
    }
    const int64_t src_w = record->width, src_h = record->height;
    const double m[6] = {record->transform_inv[0][0], record->transform_inv[0][1], record->transform_inv[0][2],
                         record->transform_inv[1][0], record->transform_inv[1][1], record->transform_inv[1][2]};
    const float border = record->border_val * (1.0f / 255.0f);
    // Round half away from zero, held in a range no position can leave.
    auto fixed = [](double value) -> int64_t {
        if (!(value == value)) return 0;
        const double rounded = std::round(value);
        return rounded < -1e15 ? int64_t(-1e15) : (rounded > 1e15 ? int64_t(1e15) : static_cast<int64_t>(rounded));
    };
    auto sample = [&](int64_t x, int64_t y, size_t k) {
        return x < 0 || y < 0 || x >= src_w || y >= src_h ? border : UnormRead(source, x, y, k);
    };
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= static_cast<NSUInteger>(record->resized_width) ||
            grid.y >= static_cast<NSUInteger>(record->resized_height) || grid.x >= destination.width ||
            grid.y >= destination.height) {
            return;
        }
        const double x = static_cast<double>(grid.x), y = static_cast<double>(grid.y);
        const int64_t fx = fixed((m[1] * y + m[2]) * 1024) + fixed(m[0] * x * 1024) + 16;
        const int64_t fy = fixed((m[4] * y + m[5]) * 1024) + fixed(m[3] * x * 1024) + 16;
        const int64_t sx = fx >> 10, sy = fy >> 10;
        if (sx < -1 || sy < -1 || sx >= src_w || sy >= src_h) {
            WriteTexel(destination, grid.x, grid.y, Uniform(border));
            return;
        }
        const int kx = static_cast<int>((fx >> 5) & 31), ky = static_cast<int>((fy >> 5) & 31);
        Texel out;
        for (size_t k = 0; k < 4; ++k) {
            if (!kLinear) {
                out.value[k] = sample(kx < 16 ? sx : sx + 1, ky < 16 ? sy : sy + 1, k);
                continue;
            }
            const float wx = kx / 32.0f, wy = ky / 32.0f;
            const float top = (1.0f - wx) * sample(sx, sy, k) + wx * sample(sx + 1, sy, k);
            const float bottom = (1.0f - wx) * sample(sx, sy + 1, k) + wx * sample(sx + 1, sy + 1, k);
            out.value[k] = (1.0f - wy) * top + wy * bottom;
        }
        WriteTexel(destination, grid.x, grid.y, out);
    });
}

// "copymakeborder_n8uc4_constant": texture 0 into texture 1 at (left, top),
// the rest the border value; record at buffer 0; grid (destination width,
// height).
void CopyMakeBorderTextureKernel(KernelGroup& group) {
    TextureView source = group.Texture(0);
    TextureView destination = group.Texture(1);
    const MetalCopyMakeBorderParams* record =
        SourceRecord<MetalCopyMakeBorderParams>(group, 0, source, [](const MetalCopyMakeBorderParams& r) {
            return Extents{r.top, r.bottom, r.left, r.right};
        });
    if (!record) {
        return;
    }
    const int64_t dst_w = int64_t(record->width) + record->left + record->right;
    const int64_t dst_h = int64_t(record->height) + record->top + record->bottom;
    const Texel border = Uniform(record->border_val * (1.0f / 255.0f));
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= static_cast<NSUInteger>(dst_w) || grid.y >= static_cast<NSUInteger>(dst_h) ||
            grid.x >= destination.width || grid.y >= destination.height) {
            return;
        }
        const int64_t sx = int64_t(grid.x) - record->left, sy = int64_t(grid.y) - record->top;
        const bool inside = sx >= 0 && sy >= 0 && sx < record->width && sy < record->height;
        WriteTexel(destination, grid.x, grid.y, inside ? ReadTexel(source, sx, sy) : border);
    });
}

// "copymakeborder_nchw_constant": float tensors, buffer 0 into buffer 1 at
// (left, top) of every plane, record at buffer 2; grid (destination width,
// height, batch x channel).
void CopyMakeBorderBufferKernel(KernelGroup& group) {
    const MetalCopyMakeBorderParams* record = group.Record<MetalCopyMakeBorderParams>(2);
    BufferView<const float> source = group.Buffer<const float>(0);
    BufferView<float> destination = group.Buffer<float>(1);
    if (!record || group.failed() ||
        !NonNegative(group, {record->width, record->height, record->channel, record->batch, record->top, record->bottom,
                             record->left, record->right})) {
        return;
    }
    const size_t src_w = record->width, src_h = record->height;
    const size_t dst_w = src_w + size_t(record->left) + size_t(record->right);
    const size_t dst_h = src_h + size_t(record->top) + size_t(record->bottom);
    const size_t planes = size_t(record->batch) * size_t(record->channel);
    size_t source_count = 0, destination_count = 0;
    if (!CheckedProduct({planes, src_h, src_w}, &source_count) ||
        !CheckedProduct({planes, dst_h, dst_w}, &destination_count)) {
        group.Fail("kernel %s: record extents overflow", group.kernel().c_str());
        return;
    }
    if (!group.Require(source, source_count, "source") ||
        !group.Require(destination, destination_count, "destination")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= dst_w || grid.y >= dst_h || grid.z >= planes) {
            return;
        }
        const int64_t sx = int64_t(grid.x) - record->left, sy = int64_t(grid.y) - record->top;
        const bool inside = sx >= 0 && sy >= 0 && sx < int64_t(src_w) && sy < int64_t(src_h);
        destination.data[(grid.z * dst_h + grid.y) * dst_w + grid.x] =
            inside ? source.data[(grid.z * src_h + size_t(sy)) * src_w + size_t(sx)] : record->border_val;
    });
}

// "bgr2gray_n8uc4_nchw_float": texture 0 to one float a pixel in buffer 0
// (the grey value on the 0-255 scale, the CPU converter's weights), record at
// buffer 1; grid (width, height).
void BGR2GrayKernel(KernelGroup& group) {
    TextureView source = group.Texture(0);
    BufferView<float> destination = group.Buffer<float>(0);
    const MetalBGR2GrayParams* record =
        SourceRecord<MetalBGR2GrayParams>(group, 1, source, [](const MetalBGR2GrayParams&) { return Extents{}; });
    if (!record) {
        return;
    }
    const size_t w = record->width, h = record->height;
    size_t count = 0;
    if (!CheckedProduct({w, h}, &count) || !group.Require(destination, count, "destination")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= w || grid.y >= h) {
            return;
        }
        const Texel texel = ReadTexel(source, grid.x, grid.y);
        destination.data[grid.y * w + grid.x] =
            (0.114f * texel.value[0] + 0.587f * texel.value[1] + 0.299f * texel.value[2]) * 255.0f;
    });
}

// "copy_n8uc4_to_cpu" (4 bytes a pixel) and "copy_n8uc4_metal_to_n8uc3_cpu"
// (3, alpha dropped): texture 0 to buffer 0, record at buffer 1; grid
// (width, height).
template <size_t kPixelBytes>
void CopyTextureToBufferKernel(KernelGroup& group) {
    TextureView source = group.Texture(0);
    BufferView<uint8_t> destination = group.Buffer<uint8_t>(0);
    const MetalCopyParams* record =
        SourceRecord<MetalCopyParams>(group, 1, source, [](const MetalCopyParams&) { return Extents{}; });
    if (!record) {
        return;
    }
    const size_t w = record->width, h = record->height;
    size_t count = 0;
    if (!CheckedProduct({w, h, kPixelBytes}, &count) || !group.Require(destination, count, "destination")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= w || grid.y >= h) {
            return;
        }
        const unsigned char* in = source.data + (grid.y * source.width + grid.x) * 4;
        uint8_t* out = destination.data + (grid.y * w + grid.x) * kPixelBytes;
        for (size_t k = 0; k < kPixelBytes; ++k) out[k] = in[k];
    });
}

// "copy_n8uc3_cpu_to_n8uc4_metal": three bytes a pixel from buffer 0 into
// texture 0 with alpha 255, record at buffer 1; grid (width, height).
void CopyN8UC3ToTextureKernel(KernelGroup& group) {
    const MetalCopyParams* record = group.Record<MetalCopyParams>(1);
    BufferView<const uint8_t> source = group.Buffer<const uint8_t>(0);
    TextureView destination = group.Texture(0);
    if (!record || group.failed() || !NonNegative(group, {record->width, record->height})) {
        return;
    }
    const size_t w = record->width, h = record->height;
    size_t count = 0;
    if (!CheckedProduct({w, h, 3}, &count) || !group.Require(source, count, "source")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= w || grid.y >= h || grid.x >= destination.width || grid.y >= destination.height) {
            return;
        }
        const uint8_t* in = source.data + (grid.y * w + grid.x) * 3;
        unsigned char* out = destination.data + (grid.y * destination.width + grid.x) * 4;
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 255;
    });
}

// "copy_nchw_to_cpu": the float tensor of buffer 0 to buffer 1 as 32-bit
// words (bits unchanged), record at buffer 2; grid (width, height, batch x
// channel).
void CopyBufferKernel(KernelGroup& group) {
    const MetalCopyParams* record = group.Record<MetalCopyParams>(2);
    BufferView<const uint32_t> source = group.Buffer<const uint32_t>(0);
    BufferView<uint32_t> destination = group.Buffer<uint32_t>(1);
    if (!record || group.failed() ||
        !NonNegative(group, {record->width, record->height, record->channel, record->batch})) {
        return;
    }
    const size_t w = record->width, h = record->height;
    const size_t planes = size_t(record->batch) * size_t(record->channel);
    size_t count = 0;
    if (!CheckedProduct({planes, h, w}, &count)) {
        group.Fail("kernel %s: record extents overflow", group.kernel().c_str());
        return;
    }
    if (!group.Require(source, count, "source") || !group.Require(destination, count, "destination")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= w || grid.y >= h || grid.z >= planes) {
            return;
        }
        const size_t at = (grid.z * h + grid.y) * w + grid.x;
        destination.data[at] = source.data[at];
    });
}

}  // namespace

MTL_STANDIN_KERNEL("mat_converter_texture_n8uc4_resize_nearest", ResizeKernel<false>);
MTL_STANDIN_KERNEL("mat_converter_texture_n8uc4_resize_linear", ResizeKernel<true>);
MTL_STANDIN_KERNEL("mat_converter_texture_n8uc4_crop", CropKernel);
MTL_STANDIN_KERNEL("mat_converter_texture_n8uc4_warpaffine_nearest_const", WarpAffineKernel<false>);
MTL_STANDIN_KERNEL("mat_converter_texture_n8uc4_warpaffine_linear_const", WarpAffineKernel<true>);
MTL_STANDIN_KERNEL("copymakeborder_n8uc4_constant", CopyMakeBorderTextureKernel);
MTL_STANDIN_KERNEL("copymakeborder_nchw_constant", CopyMakeBorderBufferKernel);
MTL_STANDIN_KERNEL("bgr2gray_n8uc4_nchw_float", BGR2GrayKernel);
MTL_STANDIN_KERNEL("copy_n8uc4_to_cpu", CopyTextureToBufferKernel<4>);
MTL_STANDIN_KERNEL("copy_nchw_to_cpu", CopyBufferKernel);
MTL_STANDIN_KERNEL("copy_n8uc4_metal_to_n8uc3_cpu", CopyTextureToBufferKernel<3>);
MTL_STANDIN_KERNEL("copy_n8uc3_cpu_to_n8uc4_metal", CopyN8UC3ToTextureKernel);

}  // namespace mtl_standin
