#ifndef SDK_FRAMEWORK_KEYPOINT_MAT_H_
#define SDK_FRAMEWORK_KEYPOINT_MAT_H_

#include <cstdint>
#include <opencv2/core/types.hpp>
#include <vector>

#include "sdk/framework/krn_lib.h"

namespace vqailib {

// Key points inside a detected box: crops the box with a margin, runs a
// heatmap network (one heatmap per point) and takes each heatmap's maximum as
// the point; optionally smooths the points against the previous frame.
// Images are 8-bit four-channel.
class KeypointMat : public KRNLib {
public:
    KeypointMat(int point_count, float expand_ratio);
    ~KeypointMat() override;

    // Forward(image, item, expand_ratio_).
    int Forward(const cv::Mat& image, VQDetectCommonItemParams* item) override;
    using KRNLib::Forward;

    // Appends the key points of item's box (margin `ratio` of its width and
    // height on each side, cut two pixels inside the image) to its point_x
    // and point_y. -310 (previous points emptied) for a region below 2
    // pixels, -315 when the output does not hold every heatmap, -101 for an
    // image that is not 8-bit four-channel, -33 before Init; a failed pass
    // returns its code. The item changes only on success.
    virtual int Forward(const cv::Mat& image, VQDetectCommonItemParams* item, float ratio);

    // Heatmap maxima (the first one on ties, from -10000) to points of rect.
    // Returns 0; -315 when output is shorter than the heatmaps.
    int ParsePointsFromResult(const std::vector<float>& output, cv::Rect rect);

    // Adds the box corners to points_, clamps the key points into the image
    // (two pixels from its far edges) and appends them to the item.
    void SavePointToOutput(const cv::Mat& image, VQDetectCommonItemParams* item);

    // Pulls every point towards its previous position by the weight
    // min((|move| / size x 32)^power x factor, limit) of the new position.
    // Without previous points of the same count it only records the points.
    void SmoothKeyPoints(cv::Size2f size, cv::Point2f limit, cv::Point2f factor, cv::Point2f power);
    void SmoothKeyPoints(float size, cv::Point2f limit, cv::Point2f factor, cv::Point2f power);
    void SmoothKeyPoints(float size, float limit, float factor, float power);

    // 1 - min(m, max(rect width, height)) / m, m the image's shorter side.
    float GetZaxis(const cv::Mat& image, cv::Rect rect);

protected:
    int32_t point_count_;
    float expand_ratio_;
    std::vector<cv::Point2f> previous_points_;
    // Key points, then (0, 0), the box's top-left and bottom-right corners.
    std::vector<cv::Point2f> points_;
    std::vector<float> point_confidences_;
};

}  // namespace vqailib

#endif  // SDK_FRAMEWORK_KEYPOINT_MAT_H_
