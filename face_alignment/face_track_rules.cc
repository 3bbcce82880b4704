/*
 * Decides whether a face is kept and copies its points into the fixed-slot result record. The two
 * keep rules compare a score, an occlusion ratio and a count such as CountOutsidePoints returns
 * with fixed shares of the point total. FillFaceShape picks the layout from the number of points
 * alone. The functions share no state, so they can be called in any order.
 */
#include "face_alignment/face_track_rules.h"

#include <algorithm>

#include "face_alignment/landmark_layout.h"

namespace {

// The first two counts each cover two groups: 2 x (24 + 16) + 22 + 72 + 41 + 7 + 34 = 256, and the
// reduced row gives 130 the same way.
constexpr int32_t kFullCounts[7] = {24, 16, 22, 72, 41, 7, 34};
constexpr int32_t kReducedCounts[7] = {8, 8, 22, 22, 41, 7, 6};
// Reduced layout: first slot and point count of each group, in point order.
constexpr int kReducedSlots[9][2] = {{0, 8},    {16, 8},   {32, 8},  {56, 8}, {80, 22},
                                     {102, 22}, {174, 41}, {215, 7}, {222, 6}};

}  // namespace

int CountOutsidePoints(const std::vector<cv::Point2f>& points, int32_t width, int32_t height) {
    const float right = static_cast<float>(width - 1);
    const float bottom = static_cast<float>(height - 1);
    int outside = 0;
    for (const cv::Point2f& p : points) {
        // For width 640, x = 639 counts as outside and 638.5 does not. A NaN coordinate fails all
        // four comparisons and so counts as inside.
        if (p.x <= 0.0f || p.x >= right || p.y <= 0.0f || p.y >= bottom) {
            ++outside;
        }
    }
    return outside;
}

bool KeepNewFace(float score, float occlusion, int outside, size_t n) {
    // For n = 256 the limit is 102.4, so 102 points outside pass and 103 do not. A NaN score or
    // occlusion rejects the face.
    return static_cast<double>(score) >= 0.92 && occlusion <= 0.5f &&
           outside <= static_cast<double>(static_cast<float>(n)) * 0.4;
}

bool KeepKnownFace(float score, float threshold, float occlusion, int outside, size_t n) {
    // The occlusion test is negated, so a NaN ratio keeps the face here, unlike in KeepNewFace.
    return score >= threshold && outside <= static_cast<double>(static_cast<float>(n)) * 0.8 &&
           !(static_cast<double>(occlusion) > 0.9);
}

void FillFaceShape(const std::vector<cv::Point2f>& points, const std::vector<float>& visibility,
                   jx_face_shape_t* result) {
    if (points.size() == static_cast<size_t>(kFullShapePoints)) {
        std::copy(kFullCounts, kFullCounts + 7, result->counts);
        for (int k = 0; k < kFullShapePoints; ++k) {
            result->points[k][0] = points[k].x;
            result->points[k][1] = points[k].y;
            // No bounds check here: visibility must hold 256 entries as well.
            result->visibility[k] = visibility[k];
        }
        return;
    }
    std::copy(kReducedCounts, kReducedCounts + 7, result->counts);
    int k = 0;
    // k runs on through the input while each group restarts at its own slot, so point 8 lands in
    // slot 16 and point 124 in slot 222. A short input ends the copy early, and a missing
    // visibility becomes 0.
    for (const auto& group : kReducedSlots) {
        for (int i = 0; i < group[1] && k < static_cast<int>(points.size()); ++i, ++k) {
            result->points[group[0] + i][0] = points[k].x;
            result->points[group[0] + i][1] = points[k].y;
            result->visibility[group[0] + i] = k < static_cast<int>(visibility.size()) ? visibility[k] : 0.0f;
        }
    }
}
