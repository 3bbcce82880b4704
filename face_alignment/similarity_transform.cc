/*
 * Finds the scale, rotation and shift that carry a set of points onto a normalised reference
 * shape. Both estimators centre the points, divide out their size, sum the products with the
 * reference points into a 2 x 2 matrix and take the rotation from its singular vectors. One
 * returns that transform directly; the other first blends its parameters with those kept in the
 * caller's record and stores the blend for the next call. Both write their results only after the
 * transform has proved finite.
 */
#include "face_alignment/similarity_transform.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kOldWeight = 0.2;
constexpr double kNewWeight = 0.8;
// A larger jump of the angle is taken as it is: blending across it would turn
// the face the wrong way round.
constexpr double kMaxBlendedAngleJump = 3.14;
constexpr size_t kRecordSize = 6;

// The length must not be 0; the callers ensure this by passing 1.0 as y.
cv::Vec2d Normalised(double x, double y) {
    const double length = std::sqrt(x * x + y * y);
    return {x / length, y / length};
}

}  // namespace

void Svd2x2(const cv::Matx22d& a, cv::Matx22d& u, cv::Matx22d& s, cv::Matx22d& v) {
    u = cv::Matx22d::eye();
    v = cv::Matx22d::eye();
    s = cv::Matx22d::zeros();

    // f, d and e are the entries of A A^T = [[f, e], [e, d]]. Its eigenvalues are the squared
    // singular values, and h is the discriminant of their quadratic. For A = diag(3, 2): f = 9, d
    // = 4, e = 0, g = 13, h = 25, so l1 = 9, l2 = 4 and the singular values are 3 and 2.
    const double f = a(0, 0) * a(0, 0) + a(0, 1) * a(0, 1);
    const double d = a(1, 0) * a(1, 0) + a(1, 1) * a(1, 1);
    const double e = a(0, 0) * a(1, 0) + a(0, 1) * a(1, 1);
    const double g = f + d;
    const double h = 4.0 * (e * e - f * d) + g * g;
    // Written as a negation so that NaN input also leaves here with the identity, as it does at
    // the check of l2.
    if (!(h >= 0.0)) {
        return;
    }
    const double root = std::sqrt(h);
    const double l2 = (g - root) / 2.0;
    if (!(l2 >= 0.0)) {
        return;
    }
    const double l1 = (g + root) / 2.0;
    const double s1 = std::sqrt(l1);
    const double s2 = std::sqrt(l2);

    // Solves (f - l1) x + e y = 0 with y = 1. When l1 equals f the first axis is itself the
    // eigenvector, and the division would be by zero.
    const cv::Vec2d u1 = l1 - f == 0.0 ? cv::Vec2d(1.0, 0.0) : Normalised(e / (l1 - f), 1.0);
    // Without an off-diagonal entry the eigenvectors are the coordinate axes, so u2 is the axis
    // that u1 did not take.
    const cv::Vec2d u2 = e != 0.0 ? Normalised((l2 - d) / e, 1.0) : cv::Vec2d(u1[1], u1[0]);
    const cv::Matx22d at = a.t();
    // V follows from A^T u = s v, which ties its signs to those of U. A zero singular value gives
    // no direction, so a fixed axis stands in.
    const cv::Vec2d v1 = s1 == 0.0 ? cv::Vec2d(1.0, 0.0) : cv::Vec2d(at * u1) * (1.0 / s1);
    const cv::Vec2d v2 = s2 == 0.0 ? cv::Vec2d(0.0, 1.0) : cv::Vec2d(at * u2) * (1.0 / s2);

    s = cv::Matx22d(s1, 0.0, 0.0, s2);
    u = cv::Matx22d(u1[0], u2[0], u1[1], u2[1]);
    v = cv::Matx22d(v1[0], v2[0], v1[1], v2[1]);
}

int EstimateSmoothedSimilarity(const std::vector<cv::Point2f>& points,
                               const std::vector<cv::Point2f>& reference_points, std::vector<float>& record,
                               const cv::Point2f& reference_mean, JXAffineTransform& out, float reference_scale) {
    const size_t n = points.size();
    if (n == 0 || reference_points.size() != n) {
        return -1;
    }
    double mean_x = 0.0, mean_y = 0.0;
    for (const cv::Point2f& p : points) {
        mean_x += p.x;
        mean_y += p.y;
    }
    mean_x /= static_cast<double>(n);
    mean_y /= static_cast<double>(n);

    double squares = 0.0;
    for (const cv::Point2f& p : points) {
        squares += (p.x - mean_x) * (p.x - mean_x) + (p.y - mean_y) * (p.y - mean_y);
    }
    // Half the mean squared distance under the root makes this the RMS size per coordinate, not
    // per point.
    const double c = std::sqrt(squares / static_cast<double>(n) * 0.5);
    // A shape collapsed to one point has no scale; the face's record must not
    // take the infinite transform it would give.
    if (!(c > 0.0) || !std::isfinite(c)) {
        return -1;
    }

    cv::Matx22d a = cv::Matx22d::zeros();
    for (size_t i = 0; i < n; ++i) {
        const double px = (points[i].x - mean_x) / c;
        const double py = (points[i].y - mean_y) / c;
        const double qx = reference_points[i].x;
        const double qy = reference_points[i].y;
        // Sums q p^T, reference times point, so that U V^T turns the points onto the reference and
        // not the other way.
        a(0, 0) += px * qx;
        a(0, 1) += py * qx;
        a(1, 0) += px * qy;
        a(1, 1) += py * qy;
    }
    cv::Matx22d u, s, v;
    Svd2x2(a, u, s, v);
    const cv::Matx22d r = u * v.t();
    // Rounding can push the cosine slightly past 1, where acos gives NaN, hence the clamp. The
    // cosine alone loses the sign; in the form [[cos, sin], [-sin, cos]] used here, r(0, 1)
    // restores it.
    double theta = std::acos(std::min(1.0, std::max(-1.0, r(0, 0))));
    if (r(0, 1) < 0.0) {
        theta = -theta;
    }
    double scale = reference_scale / c;

    // Previous values: the record's, or the current ones for an empty record,
    // which then blend with themselves and change nothing.
    // A record of scale and angle alone takes the current means.
    const bool have_means = record.size() == kRecordSize;
    const bool have_angle = have_means || record.size() == 2;
    const double s0 = have_angle ? record[0] : scale;
    const double theta0 = have_angle ? record[1] : theta;
    const double m0x = have_means ? record[2] : mean_x;
    const double m0y = have_means ? record[3] : mean_y;
    const double r0x = have_means ? record[4] : reference_mean.x;
    const double r0y = have_means ? record[5] : reference_mean.y;

    // Angles 1.0 before and 0.5 now blend to 0.6. From 3.1 to -3.1 the jump is 6.2 although the
    // directions nearly agree; blending would give -1.86, so the new angle stands.
    if (std::fabs(theta0 - theta) <= kMaxBlendedAngleJump) {
        theta = kNewWeight * theta + kOldWeight * theta0;
    }
    scale = kNewWeight * scale + kOldWeight * s0;
    const double mx = kNewWeight * mean_x + kOldWeight * m0x;
    const double my = kNewWeight * mean_y + kOldWeight * m0y;
    const double rx = kNewWeight * reference_mean.x + kOldWeight * r0x;
    const double ry = kNewWeight * reference_mean.y + kOldWeight * r0y;

    const double sc = scale * std::cos(theta);
    const double ss = scale * std::sin(theta);
    // The shift is chosen so that the blended point mean (mx, my) lands exactly on (rx, ry).
    JXAffineTransform t{static_cast<float>(sc), static_cast<float>(ss), static_cast<float>(rx - (sc * mx + ss * my)),
                        static_cast<float>(-ss), static_cast<float>(sc), static_cast<float>(ry - (-ss * mx + sc * my))};
    if (!t.IsFinite()) {
        return -1;
    }
    out = t;
    // The blended values are stored, not the measured ones, so an old frame's share shrinks by a
    // factor of 0.2 with each further call.
    record.assign({static_cast<float>(scale), static_cast<float>(theta), static_cast<float>(mx), static_cast<float>(my),
                   static_cast<float>(rx), static_cast<float>(ry)});
    return 0;
}

int EstimateSimilarityTransform(const std::vector<cv::Point2f>& points,
                                const std::vector<cv::Point2f>& reference_points, const cv::Point2f& reference_mean,
                                JXAffineTransform& out, float reference_scale) {
    const size_t n = points.size();
    if (n == 0 || reference_points.size() != n) {
        return -1;
    }
    double sum_x = 0.0, sum_y = 0.0;
    for (const cv::Point2f& p : points) {
        sum_x += p.x;
        sum_y += p.y;
    }
    const cv::Point2f mean(static_cast<float>(sum_x / static_cast<double>(n)),
                           static_cast<float>(sum_y / static_cast<double>(n)));
    std::vector<cv::Point2f> centred(points);
    double squares = 0.0;
    for (cv::Point2f& p : centred) {
        p -= mean;
        squares += static_cast<double>(p.x) * p.x + static_cast<double>(p.y) * p.y;
    }
    const float scale = static_cast<float>(std::sqrt(squares / static_cast<double>(n) * 0.5));
    if (!(scale > 0.0f)) {
        return -1;
    }
    for (cv::Point2f& p : centred) {
        p.x /= scale;
        p.y /= scale;
    }
    // With a point size of 20 and a reference scale of 40, k is 2.
    const float k = reference_scale > 0.0f ? reference_scale / scale : 1.0f;
    cv::Matx22d a = cv::Matx22d::zeros();
    for (size_t i = 0; i < n; ++i) {
        const cv::Point2f& p = centred[i];
        const cv::Point2f& q = reference_points[i];
        a(0, 0) += static_cast<double>(p.x) * q.x;
        a(0, 1) += static_cast<double>(p.y) * q.x;
        a(1, 0) += static_cast<double>(p.x) * q.y;
        a(1, 1) += static_cast<double>(p.y) * q.y;
    }
    cv::Matx22d u, s, v;
    Svd2x2(a, u, s, v);
    const cv::Matx22d r = u * v.t();
    // The first row of the rotation is enough: the second is built as (-rb, ra), which keeps the
    // result a similarity.
    const float ra = k * static_cast<float>(r(0, 0));
    const float rb = k * static_cast<float>(r(0, 1));
    const JXAffineTransform t{ra, rb, reference_mean.x - (ra * mean.x + rb * mean.y),
                              -rb, ra, reference_mean.y - (-rb * mean.x + ra * mean.y)};
    if (!t.IsFinite()) {
        return -1;
    }
    out = t;
    return 0;
}
