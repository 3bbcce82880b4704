#ifndef SDK_DETECTORS_GESTURE_KEYPOINTS_H_
#define SDK_DETECTORS_GESTURE_KEYPOINTS_H_

#include <cstdint>
#include <opencv2/core/types.hpp>
#include <vector>

#include "sdk/framework/krn_lib.h"

namespace vqailib {

// 21 hand key points inside a hand box: the box grown by 12 % on each side
// runs through a heat-map network (one map per point, the first 21 taken);
// points 21 and 22 are the box's top-left and bottom-right corners. All 23
// are smoothed against the previous call's points, which the unit keeps
// (one history, whatever hand it was). Frames are 8-bit BGRA.
class GestureKeypoints : public KRNLib {
public:
    static constexpr int kPointCount = 23;
    static constexpr int kHeatmapCount = 21;

    GestureKeypoints();
    ~GestureKeypoints() override;

    // Appends the 23 points to the item's point_x and point_y. -310 (history
    // forgotten) when the crop is under 1 px, -113 (item unchanged) when the
    // pass fails or its output holds fewer than 21 heat maps, -101 for a null
    // item or a frame that is not 8-bit BGRA, -33 before Init.
    int Forward(const cv::Mat& frame, VQDetectCommonItemParams* item) override;
    using KRNLib::Forward;

    // Heat-map maxima of the first min(21, K) maps of `output` (K x Hout x
    // Wout, dims of the first output) to crop points, the box corners,
    // smoothing, clamping to [0, cols - 2] x [0, rows - 2] and appending to
    // the item. The caller has checked that output holds the maps. 0.
    int ParsePointToOutput(const std::vector<float>& output, const cv::Mat& frame, cv::Rect crop,
                           VQDetectCommonItemParams* item);

    // Moves each coordinate from its previous value by
    // min(0.4 x 32 x |move| / hand size, 0.8) of the way; the first call
    // after a forget takes the points as they are. Then they become the
    // previous points.
    void SmoothKeyPoints();

    // 1 - min(s, max(box w, box h)) / s, s the frame's short side; 0 for an
    // empty frame.
    float GetHandZaxis(const cv::Mat& frame, cv::Rect box);

    const std::vector<cv::Point2f>& previous_points() const { return previous_points_; }

protected:
    int32_t point_count_ = kPointCount;
    float hand_size_ = 0.0f;
    std::vector<cv::Point2f> previous_points_;
    std::vector<cv::Point2f> points_;
};

}  // namespace vqailib

#endif  // SDK_DETECTORS_GESTURE_KEYPOINTS_H_
