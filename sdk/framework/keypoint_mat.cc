/*
 * Locates a fixed number of points inside a detected box. Forward crops the box's expanded region,
 * stretches it to the network input and runs the pass; ParsePointsFromResult maps each heatmap's
 * peak back to image pixels in points_, and SavePointToOutput clamps the points and appends them
 * to the item. SmoothKeyPoints is a separate step that Forward does not call: it blends points_
 * with previous_points_ and leaves values already appended as they are.
 */
#include "sdk/framework/keypoint_mat.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "sdk/foundation/detect_common_item_params.h"
#include "sdk/framework/region_utils.h"

namespace vqailib {

namespace {

// Weight of the new coordinate. With a positive power it grows with the move relative to size, so
// jitter is damped more than real motion. A move of 5 at size 160 gives 5 / 160 * 32 = 1, hence
// the factor itself, capped at limit.
float SmoothWeight(float current, float previous, float size, float limit, float factor, float power) {
    return std::min(std::pow(std::fabs(current - previous) / size * 32.0f, power) * factor, limit);
}

}  // namespace

// point_count_ has to be declared before the vectors sized from it, since members are initialised
// in declaration order.
KeypointMat::KeypointMat(int point_count, float expand_ratio)
    : point_count_(std::max(point_count, 0)),
      expand_ratio_(expand_ratio),
      previous_points_(static_cast<size_t>(point_count_)),
      points_(static_cast<size_t>(point_count_)),
      point_confidences_(static_cast<size_t>(point_count_), 0.0f) {
    input_convert_param_.scale.assign(4, 0x1.0101p-7f);
    input_convert_param_.bias.assign(4, -1.0f);
}

KeypointMat::~KeypointMat() = default;

int KeypointMat::Forward(const cv::Mat& image, VQDetectCommonItemParams* item) {
    return Forward(image, item, expand_ratio_);
}

int KeypointMat::Forward(const cv::Mat& image, VQDetectCommonItemParams* item, float ratio) {
    if (!item || image.empty() || image.type() != CV_8UC4) {
        return -101;
    }
    const cv::Rect region = ExpandedRegion(item->frame, ratio, image.cols, image.rows);
    if (region.width < 2 || region.height < 2) {
        // Drops the history, so the size mismatch makes the next SmoothKeyPoints start afresh
        // instead of blending with points from before the gap.
        previous_points_.clear();
        return -310;
    }
    if (!instance_ || input_shape_[2] <= 0 || input_shape_[3] <= 0) {
        return -33;
    }
    cv::Mat resized;
    cv::resize(image(region), resized, cv::Size(input_shape_[3], input_shape_[2]), 0, 0, cv::INTER_LINEAR);
    const int code = ForwardInternal(resized.data);
    if (code != 0) {
        return code;
    }
    const std::vector<float>* output = FirstOutputBuffer();
    if (output->empty() || ParsePointsFromResult(*output, region) != 0) {
        return -315;
    }
    SavePointToOutput(image, item);
    return 0;
}

int KeypointMat::ParsePointsFromResult(const std::vector<float>& output, cv::Rect rect) {
    const int grid_w = output_shape_[3];
    const int grid_h = output_shape_[2];
    const size_t plane = grid_w > 0 && grid_h > 0 ? static_cast<size_t>(grid_w) * static_cast<size_t>(grid_h) : 0;
    if (plane == 0 || output.size() < plane * static_cast<size_t>(point_count_)) {
        return -315;
    }
    const float sx = static_cast<float>(static_cast<double>(rect.width) / grid_w);
    const float sy = static_cast<float>(static_cast<double>(rect.height) / grid_h);
    // Three slots beyond the points: SavePointToOutput puts the box corners in the last two and
    // does not write the first.
    points_.assign(static_cast<size_t>(point_count_) + 3, cv::Point2f(0.0f, 0.0f));
    point_confidences_.assign(static_cast<size_t>(point_count_), 0.0f);
    for (size_t k = 0; k < static_cast<size_t>(point_count_); ++k) {
        const float* heatmap = output.data() + k * plane;
        float best = 0.0f;
        const size_t at = HeatmapArgmax(heatmap, plane, &best);
        const float row = static_cast<float>(at / static_cast<size_t>(grid_w));
        const float column = static_cast<float>(at % static_cast<size_t>(grid_w));
        // With a grid 56 wide, index 570 is row 10, column 10; a region 112 wide starting at x =
        // 30 then gives 10 * 2 + 30 = 50.
        points_[k] = cv::Point2f(column * sx + rect.x, row * sy + rect.y);
        point_confidences_[k] = best;
    }
    return 0;
}

void KeypointMat::SavePointToOutput(const cv::Mat& image, VQDetectCommonItemParams* item) {
    if (!item) {
        return;
    }
    const size_t count = static_cast<size_t>(point_count_);
    if (points_.size() < count + 3) {
        points_.resize(count + 3, cv::Point2f(0.0f, 0.0f));
    }
    const DetectItemBaseFrame& frame = item->frame;
    points_[count + 1] = cv::Point2f(frame.x, frame.y);
    points_[count + 2] = cv::Point2f(frame.x + frame.w, frame.y + frame.h);
    const float max_x = static_cast<float>(image.cols - 2);
    const float max_y = static_cast<float>(image.rows - 2);
    for (size_t k = 0; k < count; ++k) {
        cv::Point2f& point = points_[k];
        point.x = std::min(std::max(point.x, 0.0f), max_x);
        point.y = std::min(std::max(point.y, 0.0f), max_y);
        // Appends, so points already in the item stay in front; a caller reusing an item must
        // empty its lists to get a single set.
        item->point_x.push_back(point.x);
        item->point_y.push_back(point.y);
    }
}

void KeypointMat::SmoothKeyPoints(cv::Size2f size, cv::Point2f limit, cv::Point2f factor, cv::Point2f power) {
    if (previous_points_.size() != points_.size()) {
        previous_points_ = points_;
        return;
    }
    // Covers the extra slots too, so the stored box corners are smoothed along with the points.
    for (size_t i = 0; i < points_.size(); ++i) {
        cv::Point2f& c = points_[i];
        const cv::Point2f& p = previous_points_[i];
        const float wx = SmoothWeight(c.x, p.x, size.width, limit.x, factor.x, power.x);
        c.x = (1.0f - wx) * p.x + c.x * wx;
        const float wy = SmoothWeight(c.y, p.y, size.height, limit.y, factor.y, power.y);
        c.y = (1.0f - wy) * p.y + c.y * wy;
    }
    // Keeps the smoothed values, not the raw ones, which makes the filter recursive.
    previous_points_ = points_;
}

void KeypointMat::SmoothKeyPoints(float size, cv::Point2f limit, cv::Point2f factor, cv::Point2f power) {
    SmoothKeyPoints(cv::Size2f(size, size), limit, factor, power);
}

void KeypointMat::SmoothKeyPoints(float size, float limit, float factor, float power) {
    SmoothKeyPoints(cv::Size2f(size, size), cv::Point2f(limit, limit), cv::Point2f(factor, factor),
                    cv::Point2f(power, power));
}

// One minus the rectangle's longer side over the image's shorter side; the longer side is capped
// so the result does not fall below 0. In a 640 x 480 image a 120 x 240 rectangle gives 1 - 240 /
// 480 = 0.5.
float KeypointMat::GetZaxis(const cv::Mat& image, cv::Rect rect) {
    const double m = std::min(image.cols, image.rows);
    if (m <= 0.0) {
        return 0.0f;
    }
    return static_cast<float>(1.0 - std::min(m, static_cast<double>(std::max(rect.width, rect.height))) / m);
}

}  // namespace vqailib
