#ifndef FACE_ALIGNMENT_SHAPE_COMPLETION_H_
#define FACE_ALIGNMENT_SHAPE_COMPLETION_H_

#include <vector>

#include <opencv2/core/types.hpp>

class JXFaceAlignment;

// Appends seven points on an elliptical arc above the face contour, running
// from one side over the apex to the other. A list of more than 130 points is
// the assembled full layout (221 points, its 256 visibilities untouched);
// otherwise the sparse shape (117 points), whose visibilities get seven 1.0.
void AppendArcPoints(std::vector<cv::Point2f>& points, std::vector<float>& visibility);

// Appends the ellipse points at 22.5, 45 and 67.5 degrees for the side semi-
// axis b: centre + c cos(a) n + b sin(a) n', with the axis
// n = (-sin phi, -cos phi) and n' its normal (-n.y, n.x).
void AppendArcTriple(std::vector<cv::Point2f>& points, const cv::Point2f& centre, float b, float c, float phi);

// Completes the 124-point reduced list with the two eye centres and a point
// on each side of them (130 points).
void AppendCentrePoints(std::vector<cv::Point2f>& points);
// The six visibilities of those points, by the same formulas.
void AppendCentreVisibility(std::vector<float>& visibility);

// Completes the 228-point full list (assembly and arc): the six centre and
// companion points move out, the two centres and a ring of 16 points around
// each follow, 256 points in the slots of the full layout.
void AppendRingPoints(std::vector<cv::Point2f>& points);

// The share of points whose visibility is below the engine's threshold (or
// not a number), counted over the whole list but divided by the kept points
// plus one: 215 for the full layout, the point count minus 13 otherwise.
float LowVisibilityRatio(const JXFaceAlignment& engine, const std::vector<cv::Point2f>& points,
                         const std::vector<float>& visibility);

#endif  // FACE_ALIGNMENT_SHAPE_COMPLETION_H_
