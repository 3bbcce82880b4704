#ifndef PLATFORM_UIKIT_UI_IMAGE_H_
#define PLATFORM_UIKIT_UI_IMAGE_H_

// Stand-in for the platform's immutable image object: an 8-bit RGBA bitmap
// with straight (not premultiplied) alpha, a scale in pixels per point and an
// orientation tag. The orientation is only carried: nothing here applies it.

#include <opencv2/core/mat.hpp>

#include "platform/uikit/cg_geometry.h"

// The platform's values: how the bitmap is to be turned for display.
enum UIImageOrientation : int {
    UIImageOrientationUp = 0,
    UIImageOrientationDown = 1,
    UIImageOrientationLeft = 2,
    UIImageOrientationRight = 3,
    UIImageOrientationUpMirrored = 4,
    UIImageOrientationDownMirrored = 5,
    UIImageOrientationLeftMirrored = 6,
    UIImageOrientationRightMirrored = 7,
};

class UIImage {
public:
    // Takes the bitmap by reference count, not by copy: the caller leaves its
    // pixels unchanged from now on. A bitmap that is not 8-bit four-channel
    // (or is empty) gives an image of size 0. A scale that is not a finite
    // number above 0 counts as 1.
    explicit UIImage(const cv::Mat& rgba, CGFloat scale = 1.0,
                     UIImageOrientation orientation = UIImageOrientationUp);

    // Size in points: the bitmap's pixel size divided by the scale.
    CGSize size() const;
    CGFloat scale() const { return scale_; }
    UIImageOrientation imageOrientation() const { return orientation_; }
    // The RGBA pixels; empty for an image of size 0.
    const cv::Mat& bitmap() const { return bitmap_; }

private:
    cv::Mat bitmap_;
    CGFloat scale_ = 1.0;
    UIImageOrientation orientation_ = UIImageOrientationUp;
};

#endif  // PLATFORM_UIKIT_UI_IMAGE_H_
