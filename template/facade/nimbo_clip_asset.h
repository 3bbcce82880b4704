#ifndef TEMPLATE_FACADE_NIMBO_CLIP_ASSET_H_
#define TEMPLATE_FACADE_NIMBO_CLIP_ASSET_H_

// A clip of a template's time line: base of the video (type 0), photo
// (type 1) and template (type 2) clips. Starts with zero duration and the
// identity matrix.

#include <cstdint>
#include <string>
#include <utility>

#include "platform/coremedia/cm_time.h"
#include "platform/foundation/ns_object.h"
#include "platform/uikit/cg_geometry.h"

class NimboClipAsset : public NSObject {
public:
    CMTime duration() const { return duration_; }
    void setDuration(CMTime duration) { duration_ = duration; }
    const std::string& path() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }
    CGAffineTransform matrix() const { return matrix_; }
    void setMatrix(CGAffineTransform matrix) { matrix_ = matrix; }
    // 0 video, 1 photo, 2 template.
    int64_t type() const { return type_; }
    void setType(int64_t type) { type_ = type; }
    CGRect clipRect() const { return clipRect_; }
    void setClipRect(CGRect clipRect) { clipRect_ = clipRect; }

private:
    CMTime duration_ = kCMTimeZero;
    std::string path_;
    CGAffineTransform matrix_ = CGAffineTransformIdentity;
    int64_t type_ = 0;
    CGRect clipRect_;
};

#endif  // TEMPLATE_FACADE_NIMBO_CLIP_ASSET_H_
