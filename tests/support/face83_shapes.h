#ifndef NIMBO_TESTS_SUPPORT_FACE83_SHAPES_H_
#define NIMBO_TESTS_SUPPORT_FACE83_SHAPES_H_

#include <vector>

#include <opencv2/core/types.hpp>

namespace nimbo_test {

// The eyes of the 83-point layout, level, 20 pixels wide and 8 open, every
// other point at the origin: first eye corners 35 (40, 50) and 39 (60, 50),
// lids 36-38 above and 40-42 below, centroid 43 (50, 50); second eye corners
// 49 (70, 50) and 45 (90, 50), lids 46-48 and 50-52, centroid 53 (80, 50).
// The pupils 44 and 54 sit on their centroids moved by pupil_shift.
std::vector<cv::Point2f> Eyes83(cv::Point2f pupil_shift = {0, 0});

// The points as interleaved x, y floats.
std::vector<float> Interleaved(const std::vector<cv::Point2f>& points);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_FACE83_SHAPES_H_
