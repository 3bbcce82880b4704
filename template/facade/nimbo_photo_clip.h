/*
 * Extends the clip asset with an effect path and the bytes of an image. The bytes are held as
 * given and are not decoded or checked here.
 */
#ifndef TEMPLATE_FACADE_NIMBO_PHOTO_CLIP_H_
#define TEMPLATE_FACADE_NIMBO_PHOTO_CLIP_H_

// A still-image clip (type 1).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "template/facade/nimbo_clip_asset.h"

class NimboPhotoClip : public NimboClipAsset {
public:
    // The type belongs to a base class, so it is set in the body, once the base is constructed.
    NimboPhotoClip() { setType(1); }

    const std::string& photoEffectPath() const { return photoEffectPath_; }
    void setPhotoEffectPath(std::string photoEffectPath) { photoEffectPath_ = std::move(photoEffectPath); }
    // Encoded image; empty (nil) until set.
    const std::vector<uint8_t>& imageData() const { return imageData_; }
    // Passing an rvalue avoids copying the image; an lvalue is copied.
    void setImageData(std::vector<uint8_t> imageData) { imageData_ = std::move(imageData); }

private:
    std::string photoEffectPath_;
    std::vector<uint8_t> imageData_;
};

#endif  // TEMPLATE_FACADE_NIMBO_PHOTO_CLIP_H_
