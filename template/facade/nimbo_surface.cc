/*
 * Gives fixed answers for a surface: the factories return null whatever layer, size or texture
 * they get, and the size reads 0 by 0 even after updateSize(), which drops its argument. No call
 * changes what a later one returns.
 */
#include "template/facade/nimbo_surface.h"

std::shared_ptr<NSObject> NimboSurface::FromLayer(const std::shared_ptr<NSObject>& /*layer*/) {
    return nullptr;
}

std::shared_ptr<NSObject> NimboSurface::MakeFromGPU(CGSize /*size*/) {
    return nullptr;
}

std::shared_ptr<NSObject> NimboSurface::MakeFromTexture(uint32_t /*texture*/, int32_t /*width*/, int32_t /*height*/,
                                                        bool /*filpY*/) {
    return nullptr;
}

int32_t NimboSurface::width() const {
    return 0;
}

int32_t NimboSurface::height() const {
    return 0;
}

// Null each time, so there is no buffer to lock or release.
CVPixelBufferRef NimboSurface::getCVPixelBuffer() const {
    return nullptr;
}

std::shared_ptr<NSObject> NimboSurface::getContext() const {
    return nullptr;
}

void NimboSurface::freeCache() {}

void NimboSurface::updateSize(CGSize /*size*/) {}

void NimboSurface::updateIgnoreAppBackgroundStatus(bool /*ignore*/) {}
