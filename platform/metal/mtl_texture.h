#ifndef PLATFORM_METAL_MTL_TEXTURE_H_
#define PLATFORM_METAL_MTL_TEXTURE_H_

// Stand-in 2-D texture: width x height texels of four bytes (formats 70 and
// 80), zeroed host memory in rows of width * 4 bytes, one mipmap level.

#include <memory>

#include "platform/metal/mtl_resource.h"

class MTLTexture;

// What newTextureWithDescriptor makes.
class MTLTextureDescriptor {
public:
    static std::shared_ptr<MTLTextureDescriptor> texture2DDescriptorWithPixelFormat(MTLPixelFormat format,
                                                                                    NSUInteger width,
                                                                                    NSUInteger height,
                                                                                    bool mipmapped);

    MTLPixelFormat pixelFormat() const { return pixel_format_; }
    NSUInteger width() const { return width_; }
    NSUInteger height() const { return height_; }
    bool mipmapped() const { return mipmapped_; }
    // Shader read by default, as on the platform.
    MTLTextureUsage usage() const { return usage_; }
    void setUsage(MTLTextureUsage usage) { usage_ = usage; }

private:
    MTLPixelFormat pixel_format_ = MTLPixelFormatInvalid;
    NSUInteger width_ = 0;
    NSUInteger height_ = 0;
    bool mipmapped_ = false;
    MTLTextureUsage usage_ = MTLTextureUsageShaderRead;
};

namespace mtl_standin {
// Where kernels reach the texels: rows of width * 4 bytes.
unsigned char* TextureStorage(const MTLTexture& texture);
}  // namespace mtl_standin

class MTLTexture : public MTLResource {
public:
    // Takes ownership of `memory` (width * height * 4 bytes from std::calloc).
    MTLTexture(std::shared_ptr<MTLDevice> device, const MTLTextureDescriptor& descriptor, unsigned char* memory);
    ~MTLTexture() override;

    MTLPixelFormat pixelFormat() const { return pixel_format_; }
    NSUInteger width() const { return width_; }
    NSUInteger height() const { return height_; }
    MTLTextureUsage usage() const { return usage_; }
    // The number of mipmap levels: always 1 here.
    NSUInteger mipmapLevelCount() const { return 1; }

    // Copies rows of region.size.width texels into the region; bytesPerRow is
    // the source's row pitch. The platform traps on a region outside the
    // texture, a level other than 0 or a pitch below one row; here such a call
    // copies nothing and answers false.
    bool replaceRegion(MTLRegion region, NSUInteger mipmapLevel, const void* bytes, NSUInteger bytesPerRow);
    // The reverse: the region's texels into bytes, rows bytesPerRow apart.
    bool getBytes(void* bytes, NSUInteger bytesPerRow, MTLRegion region, NSUInteger mipmapLevel) const;

private:
    friend unsigned char* mtl_standin::TextureStorage(const MTLTexture& texture);

    bool Covers(const MTLRegion& region, NSUInteger mipmapLevel, const void* bytes, NSUInteger bytesPerRow) const;

    MTLPixelFormat pixel_format_ = MTLPixelFormatInvalid;
    NSUInteger width_ = 0;
    NSUInteger height_ = 0;
    MTLTextureUsage usage_ = MTLTextureUsageUnknown;
    unsigned char* memory_ = nullptr;
};

#endif  // PLATFORM_METAL_MTL_TEXTURE_H_
