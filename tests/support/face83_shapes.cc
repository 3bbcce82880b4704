/*
 * Lays out two level eyes at fixed pixel positions, so that gaze and opening measures have known
 * answers, and flattens point lists into x, y floats.
 */
#include "support/face83_shapes.h"

namespace nimbo_test {

std::vector<cv::Point2f> Eyes83(cv::Point2f pupil_shift) {
    std::vector<cv::Point2f> p(83, cv::Point2f(0, 0));
    const struct {
        // upper and lower are the first of three consecutive indices; left is the eye's smallest
        // x.
        int inner, outer, upper, lower, centroid, pupil;
        float left;
    } eyes[] = {{35, 39, 36, 40, 43, 44, 40.f}, {49, 45, 46, 50, 53, 54, 70.f}};
    for (const auto& e : eyes) {
        p[size_t(e.inner)] = {e.left, 50};
        p[size_t(e.outer)] = {e.left + 20, 50};
        for (int k = 0; k < 3; ++k) {
            // Lids face each other: upper k with lower 2 − k.
            p[size_t(e.upper + k)] = {e.left + 5 + 5 * k, 46};
            // With k = 0 in the first eye, points 36 and 42 share x = 45, at y 46 and 54, which
            // gives the opening of 8.
            p[size_t(e.lower + 2 - k)] = {e.left + 5 + 5 * k, 54};
        }
        p[size_t(e.centroid)] = {e.left + 10, 50};
        p[size_t(e.pupil)] = p[size_t(e.centroid)] + pupil_shift;
    }
    return p;
}

std::vector<float> Interleaved(const std::vector<cv::Point2f>& points) {
    std::vector<float> xy;
    xy.reserve(points.size() * 2);
    for (const auto& p : points) {
        xy.push_back(p.x);
        xy.push_back(p.y);
    }
    return xy;
}

}  // namespace nimbo_test
