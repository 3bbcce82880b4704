#include "3DFaceLib/VQFaceFeature.h"

#include <cmath>

namespace {

// Mean of the three lid distances over the corner distance; 0 when the
// corners coincide (the blink filter would otherwise turn into NaN).
float Openness(const std::vector<cv::Point2f>& p, const int (&lids)[3][2], int corner_a, int corner_b) {
    float sum = 0.f;
    for (const auto& pair : lids) sum += VQFaceFeature::CalcDistance(p[size_t(pair[0])], p[size_t(pair[1])]);
    const float corners = VQFaceFeature::CalcDistance(p[size_t(corner_a)], p[size_t(corner_b)]);
    if (!(corners > 0.f)) return 0.f;
    return sum / 3.f / corners;
}

}  // namespace

void VQFaceFeature::SetFacePoint(const std::vector<cv::Point2f>& points) { points_ = points; }

float VQFaceFeature::CalcDistance(const cv::Point2f& a, const cv::Point2f& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return float(std::sqrt(double(dx) * dx + double(dy) * dy));
}

void VQFaceFeature::GetEyeFeature(float& first, float& second) const {
    first = second = 0.f;
    if (points_.size() < 55) return;
    static const int kSecondLids[3][2] = {{50, 48}, {51, 47}, {52, 46}};
    static const int kFirstLids[3][2] = {{42, 36}, {41, 37}, {40, 38}};
    first = Openness(points_, kSecondLids, 35, 39);
    second = Openness(points_, kFirstLids, 49, 45);
}
