#ifndef SDK_FRAMEWORK_TRACK_MAT_H_
#define SDK_FRAMEWORK_TRACK_MAT_H_

#include <opencv2/core/types.hpp>
#include <vector>

#include "sdk/foundation/detect_item_base_frame.h"
#include "sdk/framework/krn_lib.h"

namespace vqailib {

// Follows one object from frame to frame: crops the previous box with a
// margin, runs a network with a presence score ("prob", the second value) and
// two corner heatmaps ("encode": top-left, then bottom-right), smooths the
// corners against the previous frame and writes the new box. Images are 8-bit
// four-channel.
class TrackMat : public KRNLib {
public:
    explicit TrackMat(float expand_ratio);
    ~TrackMat() override;

    // Tracks *frame (margin `ratio` of its width and height on each side) and
    // replaces it. -210 for a region below 2 pixels, -212 when the presence
    // score is 0.5 or lower (the score is still written as the frame's
    // confidence); both forget the previous corners. -102 for missing or short
    // outputs, -101 for an image that is not 8-bit four-channel, -33 before
    // Init; a failed pass returns its code with the frame unchanged.
    int Forward(const cv::Mat& image, DetectItemBaseFrame* frame, float ratio);
    // The same on item->frame, with expand_ratio_ or ratio.
    int Forward(const cv::Mat& image, VQDetectCommonItemParams* item) override;
    int Forward(const cv::Mat& image, VQDetectCommonItemParams* item, float ratio);
    using KRNLib::Forward;

    // Blends points_ with previous_points_ by GetSmoothRatioValue of each
    // coordinate's move relative to width (height); without previous points
    // only records them.
    void SmoothKeyPoints(float width, float height);

    // min((32 x)^smooth_power_ x smooth_factor_, smooth_limit_).
    float GetSmoothRatioValue(float x);

    // No input processing of its own: 0.
    int processInput(const cv::Mat& image);

protected:
    float expand_ratio_;
    std::vector<cv::Point2f> previous_points_;
    // Top-left and bottom-right corners of the current frame.
    std::vector<cv::Point2f> points_;
    float smooth_limit_ = 1.0f;
    float smooth_factor_ = 1.0f;
    float smooth_power_ = 3.0f;
};

}  // namespace vqailib

#endif  // SDK_FRAMEWORK_TRACK_MAT_H_
