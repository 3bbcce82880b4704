#ifndef FACE_ALIGNMENT_CONTOUR_CLOSURE_H_
#define FACE_ALIGNMENT_CONTOUR_CLOSURE_H_

#include <vector>

#include <opencv2/core/types.hpp>

// How far the two points of a pair move towards each other for an opening
// that is ratio times the width: 0.5 - 0.5 / (exp(15 - 300 ratio) + 1), just
// below 0.5 when closed, 0.25 at 0.05, practically 0 from 0.1 on. A ratio
// that is not a number (an opening and a width of 0) counts as closed.
double ContourClosureFactor(double ratio);

// Pulls the paired points of the 117-point sparse shape's two lip contours
// together when the mouth is nearly closed, both openings measured against the
// outer loop's width. Reads the source copy, writes only the paired points of
// the destination.
void CloseSparseContours(const std::vector<cv::Point2f>& source, std::vector<cv::Point2f>& destination);

// The same for the 158-point dense shape, each loop measured against its own
// end points.
void CloseDenseContours(const std::vector<cv::Point2f>& source, std::vector<cv::Point2f>& destination);

#endif  // FACE_ALIGNMENT_CONTOUR_CLOSURE_H_
