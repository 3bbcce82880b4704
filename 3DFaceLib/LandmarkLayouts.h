#ifndef NIMBO_3DFACELIB_LANDMARKLAYOUTS_H_
#define NIMBO_3DFACELIB_LANDMARKLAYOUTS_H_

#include <vector>

#include <opencv2/core.hpp>

// Conversions between the landmark layouts of the 3D face library (256, 106,
// 94, 83, 68 and 177 points), the eye nudge of the 83-point layout, a rigid 3D
// fit and inter-frame jitter damping. mid(a, b) is (a + b)·0.5 in float.
// Vector inputs shorter than a layout reads produce no points; array inputs
// must hold the whole layout.

// 94 → 68, appended to out (passed empty); nothing for fewer than 94 points.
// Points 60 and 64 are (0, 0).
void convertJexaPointsto68(const std::vector<cv::Point2f>& in, std::vector<cv::Point2f>& out);
// 256 → 177, appended to out (passed empty); nothing for fewer than 215 points.
void convertJexa256Pointsto177(const std::vector<cv::Point2f>& in, std::vector<cv::Point2f>& out);
// 83 → 68 from 83 pointers to (x, y).
std::vector<cv::Point2f> convertJexaPoints2DlibPoints(float* const* points);
// 83 → 68 from the first 83 points; empty for fewer than 83.
std::vector<cv::Point2f> convertJexaPoints2DlibPoints(const std::vector<cv::Point2f>& points);
// 256 → 94; out is cleared first and stays empty for fewer than 224 points.
void cvt256PtsTo94Pts(const std::vector<cv::Point2f>& in, std::vector<cv::Point2f>& out);
// 94 interleaved (x, y) pairs → 83 pairs, then VQFace3D_adjustEyeFeatureV2.
void cvt94PtsTo83Pts(const float* in, float* out);
// Mean of the interleaved points first … last (float sums).
void VQFace3D_getArrayMiddleV2(const float* values, int first, int last, float& x, float& y);
// mid of the interleaved points i and j.
void VQFace3D_getMiddleV2(const float* values, int i, int j, float& x, float& y);
// Pulls the lower eye points of 83 interleaved (x, y) pairs toward the eye
// corners and tilts the outer corners, in place.
void VQFace3D_adjustEyeFeatureV2(float* points);

// Rigid transform B ≈ R·A + T (R row-major).
struct TRigidTrans3D {
    double R[9];
    double T[3];
};
// Least-squares rotation and translation from the first n points of a onto
// those of b; R is always proper (det +1). out stays unchanged when n < 1 or
// n exceeds either set.
void GetRigidTrans3D(const std::vector<cv::Point3f>& a, const std::vector<cv::Point3f>& b, int n,
                     TRigidTrans3D& out);
// Moves every point toward its reference by exp(−0.25·|change|/s) per
// coordinate; returns the mean weight (NaN for no reference points). Throws
// std::out_of_range when points is shorter than reference.
float RemoveJitter(const std::vector<cv::Point2f>& reference, std::vector<cv::Point2f>& points, float s);

#endif  // NIMBO_3DFACELIB_LANDMARKLAYOUTS_H_
