#ifndef TEMPLATE_FACADE_NIMBO_SURFACE_H_
#define TEMPLATE_FACADE_NIMBO_SURFACE_H_

// A surface an engine renders into: a layer, a GPU target or a texture.
// Every method without a comment of its own answers the empty value of its
// result (null, false, 0, an empty string) or does nothing: the rendering
// engine behind this facade is absent from this library.

#include <cstdint>
#include <memory>

#include "platform/corevideo/cv_pixel_buffer.h"
#include "platform/foundation/ns_object.h"
#include "platform/uikit/cg_geometry.h"

class NimboSurface : public NSObject {
public:
    // Factories: null here, so callers must test the result.
    static std::shared_ptr<NSObject> FromLayer(const std::shared_ptr<NSObject>& layer);
    static std::shared_ptr<NSObject> MakeFromGPU(CGSize size);
    static std::shared_ptr<NSObject> MakeFromTexture(uint32_t texture, int32_t width, int32_t height, bool filpY);

    // Size and contents.
    int32_t width() const;
    int32_t height() const;
    CVPixelBufferRef getCVPixelBuffer() const;
    std::shared_ptr<NSObject> getContext() const;
    void freeCache();
    void updateSize(CGSize size);
    void updateIgnoreAppBackgroundStatus(bool ignore);
};

#endif  // TEMPLATE_FACADE_NIMBO_SURFACE_H_
