/*
 * Keeps a usable bitmap and derives its size in points from it.
 */
#include "platform/uikit/ui_image.h"

#include <cmath>

UIImage::UIImage(const cv::Mat& rgba, CGFloat scale, UIImageOrientation orientation)
    : scale_(std::isfinite(scale) && scale > 0.0 ? scale : 1.0), orientation_(orientation) {
    if (!rgba.empty() && rgba.type() == CV_8UC4 && rgba.dims == 2) {
        bitmap_ = rgba;
    }
}

CGSize UIImage::size() const {
    // The constructor keeps scale_ above 0; 301 pixels at scale 2 give 150.5.
    return CGSize{bitmap_.cols / scale_, bitmap_.rows / scale_};
}
