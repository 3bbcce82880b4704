#ifndef TEMPLATE_FACADE_NIMBO_CLIP_PLACE_HOLDER_H_
#define TEMPLATE_FACADE_NIMBO_CLIP_PLACE_HOLDER_H_

// A slot of a template that takes one clip; full volume (1.0) until set.

#include <cstdint>

#include "platform/coremedia/cm_time.h"
#include "platform/foundation/ns_object.h"

class NimboClipPlaceHolder : public NSObject {
public:
    // All zero (an invalid time) until set.
    CMTime contentDuration() const { return contentDuration_; }
    void setContentDuration(CMTime contentDuration) { contentDuration_ = contentDuration; }
    int64_t fillMode() const { return fillMode_; }
    void setFillMode(int64_t fillMode) { fillMode_ = fillMode; }
    int32_t width() const { return width_; }
    void setWidth(int32_t width) { width_ = width; }
    int32_t height() const { return height_; }
    void setHeight(int32_t height) { height_ = height; }
    double volume() const { return volume_; }
    void setVolume(double volume) { volume_ = volume; }

private:
    CMTime contentDuration_;
    int64_t fillMode_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    double volume_ = 1.0;
};

#endif  // TEMPLATE_FACADE_NIMBO_CLIP_PLACE_HOLDER_H_
