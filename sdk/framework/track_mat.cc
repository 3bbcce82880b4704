/*
 * Moves a box onto the object's position in the next image. Forward cuts an enlarged crop around
 * the old box, stretches it to the network's input size, and reads a presence score and two corner
 * heatmaps from the outputs. Each heatmap's peak is scaled back to image pixels, blended with the
 * corner kept from the previous call and clamped to the image. The state carried between calls is
 * previous_points_, so one object should follow one sequence of images.
 */
#include "sdk/framework/track_mat.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "sdk/foundation/detect_common_item_params.h"
#include "sdk/framework/region_utils.h"

namespace vqailib {

namespace {

constexpr float kPresence = 0.5f;
constexpr int kCorners = 2;

}  // namespace

TrackMat::TrackMat(float expand_ratio) : expand_ratio_(expand_ratio), previous_points_(kCorners), points_(kCorners) {
    // The scale is 2/255 in float precision: scaled and then shifted by -1, a byte of 0 becomes -1
    // and 255 becomes 1.
    input_convert_param_.scale.assign(4, 0x1.0101p-7f);
    input_convert_param_.bias.assign(4, -1.0f);
}

TrackMat::~TrackMat() = default;

int TrackMat::Forward(const cv::Mat& image, VQDetectCommonItemParams* item) {
    return Forward(image, item, expand_ratio_);
}

int TrackMat::Forward(const cv::Mat& image, VQDetectCommonItemParams* item, float ratio) {
    // Null is refused here, before the address of its frame is taken.
    return item ? Forward(image, &item->frame, ratio) : -101;
}

int TrackMat::Forward(const cv::Mat& image, DetectItemBaseFrame* frame, float ratio) {
    if (!frame || image.empty() || image.type() != CV_8UC4) {
        return -101;
    }
    const int cols = image.cols;
    const int rows = image.rows;
    const cv::Rect region = ExpandedRegion(*frame, ratio, cols, rows);
    const int left = region.x;
    const int top = region.y;
    const int width = region.width;
    const int height = region.height;
    if (width < 2 || height < 2) {
        // Dropping the old corners keeps a later, unrelated position from being blended with them.
        previous_points_.clear();
        return -210;
    }
    if (!instance_ || input_shape_[2] <= 0 || input_shape_[3] <= 0) {
        return -33;
    }
    // One length normalises both axes, so an equal move in pixels is smoothed equally in x and y.
    const int side = std::max(width, height);
    cv::Mat resized;
    // The crop is a view with the image's row stride; resizing writes a new, tightly packed matrix
    // whose data can be passed as one block. The aspect ratio is not kept, which sx and sy undo
    // separately.
    cv::resize(image(region), resized, cv::Size(input_shape_[3], input_shape_[2]), 0, 0, cv::INTER_LINEAR);
    int code = 0;
    ForwardBaseMulti({{"input", resized.data}}, &code);
    if (code != 0) {
        return code;
    }
    if (output_buffers_.empty()) {
        return -102;
    }
    const auto prob = output_buffers_.find("prob");
    if (prob == output_buffers_.end() || prob->second.size() < 2) {
        return -102;
    }
    // Two corner heatmaps at least (further ones have no corner to go to);
    // a broken output leaves the frame as it was.
    const auto encode = output_buffers_.find("encode");
    const auto dims = GetAllOutputDimsInner()["encode"];
    if (encode == output_buffers_.end() || dims.size() < 4 || dims[1] < kCorners || dims[2] <= 0 || dims[3] <= 0) {
        return -102;
    }
    const size_t plane = static_cast<size_t>(dims[2]) * static_cast<size_t>(dims[3]);
    if (encode->second.size() < plane * kCorners) {
        return -102;
    }
    frame->confidence = prob->second[1];
    // Written as a negation so that a NaN score also counts as absent.
    if (!(frame->confidence > kPresence)) {
        previous_points_.clear();
        return -212;
    }
    const int grid_h = dims[2];
    const int grid_w = dims[3];
    // Image pixels per heatmap cell: a crop 128 wide over a 64-wide grid gives 2. Peak position
    // 130 is then row 2, column 2, so x = left + 4.
    const float sx = static_cast<float>(static_cast<double>(width) / grid_w);
    const float sy = static_cast<float>(static_cast<double>(height) / grid_h);
    points_.resize(kCorners);
    for (size_t k = 0; k < kCorners; ++k) {
        const float* heatmap = encode->second.data() + k * plane;
        float best = 0.0f;
        const size_t at = HeatmapArgmax(heatmap, plane, &best);
        const float row = static_cast<float>(at / static_cast<size_t>(grid_w));
        const float column = static_cast<float>(at % static_cast<size_t>(grid_w));
        points_[k] = cv::Point2f(left + column * sx, top + row * sy);
    }
    // Smoothing runs before the clamp, so previous_points_ keeps the unclamped corners and the
    // image border does not distort the next blend.
    SmoothKeyPoints(static_cast<float>(side), static_cast<float>(side));
    const float max_x = static_cast<float>(cols - 2);
    const float max_y = static_cast<float>(rows - 2);
    for (cv::Point2f& point : points_) {
        point.x = std::min(std::max(point.x, 0.0f), max_x);
        point.y = std::min(std::max(point.y, 0.0f), max_y);
    }
    frame->x = points_[0].x;
    frame->y = points_[0].y;
    // The corners are not put in order: crossed ones give a negative size, whose region the next
    // call refuses with -210 for any ratio of 0 or more.
    frame->w = points_[1].x - points_[0].x;
    frame->h = points_[1].y - points_[0].y;
    return 0;
}

void TrackMat::SmoothKeyPoints(float width, float height) {
    // Sizes differ after a lost track cleared the old corners; the new ones are then taken
    // unblended.
    if (previous_points_.size() != points_.size()) {
        previous_points_ = points_;
        return;
    }
    for (size_t i = 0; i < points_.size(); ++i) {
        cv::Point2f& c = points_[i];
        const cv::Point2f& p = previous_points_[i];
        const float wx = GetSmoothRatioValue(std::fabs(c.x - p.x) / width);
        c.x = (1.0f - wx) * p.x + c.x * wx;
        const float wy = GetSmoothRatioValue(std::fabs(c.y - p.y) / height);
        c.y = (1.0f - wy) * p.y + c.y * wy;
    }
    previous_points_ = points_;
}

float TrackMat::GetSmoothRatioValue(float x) {
    // With the default members the weight reaches 1 at a move of 1/32 of the side. For side 320, a
    // move of 5 gives (0.5)^3 = 0.125, so jitter is mostly suppressed, while 10 or more follows
    // the new corner at once.
    return std::min(std::pow(x * 32.0f, smooth_power_) * smooth_factor_, smooth_limit_);
}

int TrackMat::processInput(const cv::Mat& image) {
    return 0;
}

}  // namespace vqailib
