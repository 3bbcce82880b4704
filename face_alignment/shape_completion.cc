/*
 * Extends a landmark list with points computed from those already in it, and rates how much of a
 * face is poorly visible. AppendArcPoints adds seven points on an arc, after which a sparse list
 * takes six more from AppendCentrePoints and a full one gets two rings from AppendRingPoints. The
 * functions use fixed indices and assert the list size they start from, so they must run in that
 * order.
 */
#include "face_alignment/shape_completion.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "face_alignment/jx_face_alignment.h"
#include "face_alignment/landmark_layout.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Apex distance from the lower anchor, in anchor distances.
constexpr float kApexFactor = 2.6f;
constexpr int kRingPoints = 16;
// Points of the full and other layouts left out of the low-visibility divisor.
constexpr int kFullKeptPoints = 215;
constexpr int kGeneratedPoints = 13;

float Norm(const cv::Point2f& p) {
    return std::sqrt(p.x * p.x + p.y * p.y);
}

// The angle of the line from p to q against the horizontal, 0 for one point.
double LineAngle(const cv::Point2f& p, const cv::Point2f& q) {
    const float length = Norm(p - q);
    if (!(length > 0.0f)) {
        return 0.0;
    }
    // Uses only the difference in y, so swapping left and right does not change the result, which
    // lies within +-90 degrees. It is positive when q is higher in the image than p. The clamp
    // keeps rounding from pushing asin outside its domain.
    const double sine = static_cast<double>(p.y - q.y) / length;
    return std::asin(std::min(1.0, std::max(-1.0, sine)));
}

}  // namespace

void AppendArcTriple(std::vector<cv::Point2f>& points, const cv::Point2f& centre, float b, float c, float phi) {
    // Cosines and sines of 22.5, 45 and 67.5 degrees, measured from the axis direction n.
    static const float kCos[3] = {0.9238795f, 0.70710677f, 0.38268343f};
    static const float kSin[3] = {0.38268343f, 0.70710677f, 0.9238795f};
    const cv::Point2f n(-std::sin(phi), -std::cos(phi));
    const cv::Point2f normal(-n.y, n.x);
    for (int i = 0; i < 3; ++i) {
        // Points on an ellipse with half-axis c along n and b across it; a negative b gives the
        // other side. centre must not refer to an element of points, since push_back may move the
        // storage.
        points.push_back(centre + c * kCos[i] * n + b * kSin[i] * normal);
    }
}

void AppendArcPoints(std::vector<cv::Point2f>& points, std::vector<float>& visibility) {
    const bool full = points.size() > static_cast<size_t>(kReducedShapePoints);
    assert(points.size() == static_cast<size_t>(full ? kAssembledShapePoints : kSparseShapePoints));
    cv::Point2f e, d, g, f, h, l;
    if (full) {
        e = points[84], d = points[91], g = points[211], f = points[214], h = points[177], l = points[174];
    } else {
        e = points[36], d = points[43], g = points[113], f = points[116], h = points[79], l = points[76];
        visibility.insert(visibility.end(), kArcPointCount, 1.0f);
    }
    // The axis through the rotation angle stays defined when e and d coincide.
    const float phi = std::atan2(e.x - d.x, e.y - d.y) + kPi;
    const cv::Point2f n(-std::sin(phi), -std::cos(phi));
    const float length = Norm(e - d);
    // With d = (0, 100) and e = (0, 50) the length is 50 and the apex (0, -30), so c is 80.
    const cv::Point2f apex = d + kApexFactor * length * n;
    const float c = Norm(apex - e);
    // The half-width on each side is the distance from e to a side point that is first moved along
    // n by twice its distance to its neighbour.
    const float b1 = Norm(g + 2.0f * Norm(g - f) * n - e);
    const float b2 = Norm(h + 2.0f * Norm(h - l) * n - e);

    const size_t first = points.size();
    AppendArcTriple(points, e, b1, c, phi);
    // The triple is built from the apex side outwards. Reversing it makes the seven points run in
    // one sweep from one end over the apex to the other.
    std::swap(points[first], points[first + 2]);
    points.push_back(apex);
    AppendArcTriple(points, e, -b2, c, phi);
}

void AppendCentrePoints(std::vector<cv::Point2f>& points) {
    assert(points.size() == kSparseArcPoints);
    const std::vector<cv::Point2f>& p = points;
    const cv::Point2f c1 = (p[16] + p[18] + p[20] + p[22]) / 4.0f;
    const cv::Point2f c2 = (p[24] + p[26] + p[28] + p[30]) / 4.0f;
    // All six values are computed before the insert, as p refers to the list that is about to
    // grow.
    const cv::Point2f added[6] = {c1, c2, (p[16] + c1) / 2.0f, (c1 + p[20]) / 2.0f, (p[28] + c2) / 2.0f,
                                  (c2 + p[24]) / 2.0f};
    points.insert(points.end(), added, added + 6);
}

void AppendCentreVisibility(std::vector<float>& visibility) {
    assert(visibility.size() == kSparseArcPoints);
    const std::vector<float>& v = visibility;
    // Same indices, weights and order as in AppendCentrePoints, so each value belongs to the point
    // at the same position.
    const float c1 = (v[16] + v[18] + v[20] + v[22]) / 4.0f;
    const float c2 = (v[24] + v[26] + v[28] + v[30]) / 4.0f;
    const float added[6] = {c1, c2, (v[16] + c1) / 2.0f, (c1 + v[20]) / 2.0f, (v[28] + c2) / 2.0f,
                            (c2 + v[24]) / 2.0f};
    visibility.insert(visibility.end(), added, added + 6);
}

void AppendRingPoints(std::vector<cv::Point2f>& points) {
    assert(points.size() == kAssembledArcPoints);
    // Copied before the erase, which moves the later points down by six. The two centres then go
    // back in at the end, just ahead of their rings.
    const cv::Point2f c1 = points[215], c2 = points[216];
    const cv::Point2f a1 = points[217], b1 = points[218], a2 = points[219], b2 = points[220];
    points.erase(points.begin() + 215, points.begin() + 221);
    points.push_back(c1);
    points.push_back(c2);
    const float r1 = (Norm(c1 - b1) + Norm(c1 - a1)) / 2.0f;
    const float r2 = (Norm(c2 - b2) + Norm(c2 - a2)) / 2.0f;
    const double alpha1 = LineAngle(points[32], points[44]);
    const double alpha2 = LineAngle(points[56], points[68]);
    const float step = kPi / 8.0f;
    // The first ring runs mirrored, the second not.
    for (int i = 0; i < kRingPoints; ++i) {
        // Steps of 22.5 degrees close the circle without repeating a point. With centre (50, 40),
        // radius 4 and angle 0 the ring starts at (46, 40) and reaches (50, 44) at i = 4; the
        // second ring starts on the right instead.
        const double t = i * step + alpha1;
        points.emplace_back(static_cast<float>(c1.x - r1 * std::cos(t)), static_cast<float>(c1.y + r1 * std::sin(t)));
    }
    for (int i = 0; i < kRingPoints; ++i) {
        const double t = i * step + alpha2;
        points.emplace_back(static_cast<float>(c2.x + r2 * std::cos(t)), static_cast<float>(c2.y + r2 * std::sin(t)));
    }
}

float LowVisibilityRatio(const JXFaceAlignment& engine, const std::vector<cv::Point2f>& points,
                         const std::vector<float>& visibility) {
    const float threshold = engine.GetVisibilityThreshold();
    // The negated comparison counts a NaN visibility as low.
    const long low = std::count_if(visibility.begin(), visibility.end(), [&](float v) { return !(v >= threshold); });
    const long count = static_cast<long>(points.size());
    // The 13 are the seven arc points and six centre points. A list of 137 points that is not the
    // full layout has 124 kept, so 25 low values give 25 / 125 = 0.2. Low values are counted over
    // the whole visibility list, so the ratio is not capped at 1.
    const long kept = count == kFullShapePoints ? kFullKeptPoints : count - kGeneratedPoints;
    // Lists shorter than the generated points have nothing kept to divide by.
    if (kept + 1 <= 0) {
        return 0.0f;
    }
    return static_cast<float>(static_cast<double>(low) / static_cast<double>(kept + 1));
}
