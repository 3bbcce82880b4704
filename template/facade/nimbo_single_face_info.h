/*
 * Carries the bounds and the direction of a face as two independent values: setting one leaves the
 * other alone, and neither is checked on the way in.
 */
#ifndef TEMPLATE_FACADE_NIMBO_SINGLE_FACE_INFO_H_
#define TEMPLATE_FACADE_NIMBO_SINGLE_FACE_INFO_H_

// One face found on an image.

#include <cstdint>

#include "platform/foundation/ns_object.h"
#include "platform/uikit/cg_geometry.h"

class NimboSingleFaceInfo : public NSObject {
public:
    CGRect faceBounds() const { return faceBounds_; }
    void setFaceBounds(CGRect faceBounds) { faceBounds_ = faceBounds; }
    int64_t faceDirection() const { return faceDirection_; }
    void setFaceDirection(int64_t faceDirection) { faceDirection_ = faceDirection; }

private:
    CGRect faceBounds_;
    // Zero also before any set, so it cannot be told from a direction set to 0.
    int64_t faceDirection_ = 0;
};

#endif  // TEMPLATE_FACADE_NIMBO_SINGLE_FACE_INFO_H_
