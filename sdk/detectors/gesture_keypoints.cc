/*
 * Finds hand key points in a frame and keeps them steady between calls. Forward grows and clamps
 * the item's box, runs the resized crop through the network and passes the first output to
 * ParsePointToOutput, which turns heat-map maxima into frame points, adds the box corners, calls
 * SmoothKeyPoints and appends the result to the item. Forward sets hand_size_ before the pass
 * because the smoothing divides by it. previous_points_ carries over from call to call, so the
 * order of frames affects the result.
 */
#include "sdk/detectors/gesture_keypoints.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "sdk/foundation/detect_common_item_params.h"
#include "sdk/framework/region_utils.h"

namespace vqailib {

namespace {

constexpr float kHandCropMargin = 0.12f;
constexpr double kHandSmoothFactor = 0.4;
constexpr double kHandSmoothLimit = 0.8;

// The larger the move relative to the hand, the more of it is followed. For a hand size of 200 and
// a move from 100 to 110, relative is 1.6 and ratio 0.64, which gives 106.4; a move of 1 has ratio
// 0.064 and is almost held. The 0.8 cap applies from a move of 1/16 of the hand size. hand_size
// must be above 0.
float SmoothHandCoordinate(float current, float previous, float hand_size) {
    const float relative = 32.0f * std::fabs(current - previous) / hand_size;
    const float ratio = static_cast<float>(std::min(kHandSmoothFactor * relative, kHandSmoothLimit));
    return static_cast<float>((1.0 - ratio) * previous + static_cast<double>(ratio) * current);
}

}  // namespace

GestureKeypoints::GestureKeypoints() {
    // 0.0078431368: one unit below the single nearest to 1/127.5.
    input_convert_param_.scale.assign(4, 0x1.0101p-7f);
    input_convert_param_.bias.assign(4, -1.0f);
}

GestureKeypoints::~GestureKeypoints() = default;

int GestureKeypoints::Forward(const cv::Mat& frame, VQDetectCommonItemParams* item) {
    if (item == nullptr || frame.empty() || frame.type() != CV_8UC4) {
        return -101;
    }
    const int bx = TruncateToInt(item->frame.x);
    const int by = TruncateToInt(item->frame.y);
    const int bw = TruncateToInt(item->frame.w);
    const int bh = TruncateToInt(item->frame.h);
    const float mx = kHandCropMargin * static_cast<float>(bw);
    const float my = kHandCropMargin * static_cast<float>(bh);
    // Leaves at least two pixels to the right of the corner. In a frame one pixel wide this goes
    // negative, which the check below rejects.
    const int x0 = std::min(std::max(TruncateToInt(bx - mx), 0), frame.cols - 2);
    const int y0 = std::min(std::max(TruncateToInt(by - my), 0), frame.rows - 2);
    // The full grown width is kept even when the left edge was clamped. A box at x 100 with width
    // 50 gives a crop from 94 to 156; at x 0 it gives 0 to 62.
    const int width = std::min(TruncateToInt(bw + 2.0f * mx), frame.cols - 2 - x0);
    const int height = std::min(TruncateToInt(bh + 2.0f * my), frame.rows - 2 - y0);
    if (width < 1 || height < 1 || x0 < 0 || y0 < 0) {
        previous_points_.clear();
        return -310;
    }
    if (!instance_ || input_shape_[2] <= 0 || input_shape_[3] <= 0) {
        return -33;
    }
    hand_size_ = static_cast<float>(std::max(width, height));
    const cv::Rect crop(x0, y0, width, height);
    cv::Mat resized;
    // cv::Size takes the width first, hence index 3 before 2. The crop is only a view with the
    // frame's row stride; the resize writes packed rows, which the pass reads through a bare
    // pointer.
    cv::resize(frame(crop), resized, cv::Size(input_shape_[3], input_shape_[2]), 0, 0, cv::INTER_LINEAR);
    if (ForwardInternal(resized.data) != 0) {
        return -113;
    }
    const std::vector<float>* output = FirstOutputBuffer();
    // Clamping at 0 keeps a negative dimension from becoming a huge size_t; a zero plane is then
    // refused before ParsePointToOutput divides by the grid sides.
    const size_t plane = static_cast<size_t>(std::max(output_shape_[2], 0)) * std::max(output_shape_[3], 0);
    if (plane == 0 || output_shape_[1] < kHeatmapCount || output->size() < plane * kHeatmapCount) {
        return -113;
    }
    return ParsePointToOutput(*output, frame, crop, item);
}

int GestureKeypoints::ParsePointToOutput(const std::vector<float>& output, const cv::Mat& frame, cv::Rect crop,
                                         VQDetectCommonItemParams* item) {
    const int grid_w = output_shape_[3];
    const int grid_h = output_shape_[2];
    const size_t plane = static_cast<size_t>(grid_w) * static_cast<size_t>(grid_h);
    const size_t maps = std::min<size_t>(kHeatmapCount, plane == 0 ? 0 : output.size() / plane);
    points_.resize(static_cast<size_t>(point_count_));
    const float sx = static_cast<float>(static_cast<double>(crop.width) / grid_w);
    const float sy = static_cast<float>(static_cast<double>(crop.height) / grid_h);
    for (size_t c = 0; c < maps; ++c) {
        // The index is row-major within one map. On a grid 32 wide, with a crop 64 wide at x 94,
        // index 70 is column 6, row 2, so x is 6 * 2 + 94 = 106.
        const size_t at = HeatmapArgmax(output.data() + c * plane, plane, nullptr);
        const float column = static_cast<float>(at % static_cast<size_t>(grid_w));
        const float row = static_cast<float>(at / static_cast<size_t>(grid_w));
        points_[c] = cv::Point2f(column * sx + static_cast<float>(crop.x), row * sy + static_cast<float>(crop.y));
    }
    const DetectItemBaseFrame& box = item->frame;
    // These corners come from the item's own box, not from the grown crop.
    points_[kHeatmapCount] = cv::Point2f(box.x, box.y);
    points_[kHeatmapCount + 1] = cv::Point2f(box.x + box.w, box.y + box.h);
    SmoothKeyPoints();
    const float max_x = static_cast<float>(frame.cols - 2);
    const float max_y = static_cast<float>(frame.rows - 2);
    for (const cv::Point2f& p : points_) {
        // Clamping comes after smoothing and touches only the appended copies, so the history
        // keeps unclamped positions.
        item->point_x.push_back(std::min(std::max(p.x, 0.0f), max_x));
        item->point_y.push_back(std::min(std::max(p.y, 0.0f), max_y));
    }
    return 0;
}

void GestureKeypoints::SmoothKeyPoints() {
    if (previous_points_.size() == points_.size() && hand_size_ > 0.0f) {
        for (size_t i = 0; i < points_.size(); ++i) {
            points_[i].x = SmoothHandCoordinate(points_[i].x, previous_points_[i].x, hand_size_);
            points_[i].y = SmoothHandCoordinate(points_[i].y, previous_points_[i].y, hand_size_);
        }
    }
    // The smoothed points are stored, not the raw ones, so each result depends on the whole run
    // since the history was last cleared.
    previous_points_ = points_;
}

float GestureKeypoints::GetHandZaxis(const cv::Mat& frame, cv::Rect box) {
    const float s = static_cast<float>(std::min(frame.rows, frame.cols));
    if (s <= 0.0f) {
        return 0.0f;
    }
    // A box of 180 x 120 in a frame with a short side of 720 gives 0.75; a box side at or above
    // 720 gives 0.
    return 1.0f - std::min(s, static_cast<float>(std::max(box.width, box.height))) / s;
}

}  // namespace vqailib
