#ifndef FACE_ALIGNMENT_POSE_LANDMARKS_H_
#define FACE_ALIGNMENT_POSE_LANDMARKS_H_

#include <cstdint>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include "face_alignment/jx_face_alignment_api.h"

// Landmark lists of the pose estimator. The 94-point list: 0-7 eyebrow 1,
// 8-15 eyebrow 2, 16-23 eye 1, 24-31 eye 2, 32-44 nose, 45-66 mouth, 67-87
// face contour, 88-93 six points of group 7 (88, 89 the eye centres). The
// 82-point layout: 0-15 eyebrows, 16-31 eyes, 32-42 nose, 43-60 mouth, 61-79
// contour (70 the chin), 80-81 the eye centres.

// The constant 82-point mean shape: 2 x 82 floats, row 0 x, row 1 y.
const cv::Mat& MeanShape82();

// The 94-point list of a landmark record: its groups gathered in slot order,
// then the reduced-layout rule for 130 points or the full-layout rule for 256.
// A part count of 0 or less gives no points. 0, or -1 with out untouched and
// the gathered count in gathered_count when it is neither 130 nor 256 or a
// group's count exceeds its slots (the count then is the sum of the positive
// counts).
int FaceShapeTo94Points(const jx_face_shape_t& shape, std::vector<cv::Point2f>& out, int64_t& gathered_count);

// The 82-point layout of a 90- or 94-point list (points 90-93 unused): nose
// and mouth thinned with midpoints, the 21 contour points resampled to 19.
// Empty for any other count.
std::vector<cv::Point2f> ReduceTo82Points(const std::vector<cv::Point2f>& points);

// The proper rotation that best maps the 82 points, centred, onto
// MeanShape82, as the 2 x 3 float matrix [r00, r01, 0; r10, r11, 0]. 0; -1
// with rotation untouched for a count other than 82. Points without spread or
// not finite give the identity.
int FitInPlaneRotation(const std::vector<cv::Point2f>& points, cv::Mat& rotation);

#endif  // FACE_ALIGNMENT_POSE_LANDMARKS_H_
