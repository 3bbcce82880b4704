/*
 * Holds a texture's texels in one tightly packed host allocation and copies rectangles in and out
 * of it. Both copy directions go through Covers first, so a refused call touches no memory.
 * Kernels bypass those copies and work on the same bytes through TextureStorage.
 */
#include "platform/metal/mtl_texture.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr NSUInteger kTexelBytes = 4;

}  // namespace

std::shared_ptr<MTLTextureDescriptor> MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(
    MTLPixelFormat format, NSUInteger width, NSUInteger height, bool mipmapped) {
    auto descriptor = std::make_shared<MTLTextureDescriptor>();
    descriptor->pixel_format_ = format;
    descriptor->width_ = width;
    descriptor->height_ = height;
    descriptor->mipmapped_ = mipmapped;
    return descriptor;
}

// The descriptor's values are copied, so changing it later does not affect this texture.
MTLTexture::MTLTexture(std::shared_ptr<MTLDevice> device, const MTLTextureDescriptor& descriptor,
                       unsigned char* memory)
    : MTLResource(std::move(device), 0),
      pixel_format_(descriptor.pixelFormat()),
      width_(descriptor.width()),
      height_(descriptor.height()),
      usage_(descriptor.usage()),
      memory_(memory) {}

// Ends the life of any pointer obtained from TextureStorage.
MTLTexture::~MTLTexture() {
    std::free(memory_);
}

// Each origin is tested before it is subtracted, as the unsigned difference would otherwise wrap.
// In a texture 100 wide, x = 90 admits a width of 10 but not 11.
bool MTLTexture::Covers(const MTLRegion& region, NSUInteger mipmapLevel, const void* bytes,
                        NSUInteger bytesPerRow) const {
    const MTLOrigin& o = region.origin;
    const MTLSize& s = region.size;
    // Compared by subtraction: no sum can wrap.
    return mipmapLevel == 0 && bytes && o.z == 0 && s.depth == 1 && o.x <= width_ && s.width <= width_ - o.x &&
           o.y <= height_ && s.height <= height_ - o.y && bytesPerRow >= s.width * kTexelBytes;
}

bool MTLTexture::replaceRegion(MTLRegion region, NSUInteger mipmapLevel, const void* bytes, NSUInteger bytesPerRow) {
    if (!Covers(region, mipmapLevel, bytes, bytesPerRow)) {
        return false;
    }
    const auto* src = static_cast<const unsigned char*>(bytes);
    for (NSUInteger y = 0; y < region.size.height; ++y) {
        // Rows are copied singly because the two pitches may differ. In a texture 8 wide, origin
        // (2, 1) starts at byte (1 * 8 + 2) * 4 = 40.
        std::memcpy(memory_ + ((region.origin.y + y) * width_ + region.origin.x) * kTexelBytes, src + y * bytesPerRow,
                    region.size.width * kTexelBytes);
    }
    return true;
}

bool MTLTexture::getBytes(void* bytes, NSUInteger bytesPerRow, MTLRegion region, NSUInteger mipmapLevel) const {
    if (!Covers(region, mipmapLevel, bytes, bytesPerRow)) {
        return false;
    }
    auto* dst = static_cast<unsigned char*>(bytes);
    for (NSUInteger y = 0; y < region.size.height; ++y) {
        // Only the texels of each row are written; padding up to bytesPerRow in the destination
        // keeps its contents.
        std::memcpy(dst + y * bytesPerRow, memory_ + ((region.origin.y + y) * width_ + region.origin.x) * kTexelBytes,
                    region.size.width * kTexelBytes);
    }
    return true;
}

namespace mtl_standin {

unsigned char* TextureStorage(const MTLTexture& texture) {
    return texture.memory_;
}

}  // namespace mtl_standin
