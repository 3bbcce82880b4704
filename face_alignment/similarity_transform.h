#ifndef FACE_ALIGNMENT_SIMILARITY_TRANSFORM_H_
#define FACE_ALIGNMENT_SIMILARITY_TRANSFORM_H_

#include <vector>

#include <opencv2/core/types.hpp>

#include "face_alignment/jx_affine_transform.h"

// Closed-form singular value decomposition of a 2 x 2 matrix, in double
// precision: A = U S V^T with S = diag(s1, s2), s1 >= s2 >= 0, the singular
// vectors as columns of U and V. U = V = I and S = 0 are written first, so a
// matrix whose discriminant or smaller eigenvalue of A A^T comes out negative
// (only rounding does that) leaves the identity rotation.
void Svd2x2(const cv::Matx22d& a, cv::Matx22d& u, cv::Matx22d& s, cv::Matx22d& v);

// The similarity transform from the points onto the normalised reference
// points (same count), blended with the face's similarity record: scale, angle
// and the two means move 0.8 towards the new values, the angle only when it
// jumped by at most 3.14. The record is empty or (scale, angle, mean x, mean y,
// reference mean x, reference mean y); an empty record is filled and gives the
// unblended transform, a record of scale and angle alone takes the current
// means, a record of any other length is taken as empty. The
// transform maps the blended point mean onto the blended reference mean.
// 0 on success; -1 with the record and the out transform untouched when the
// counts differ or are 0, the points collapse to one point, or the transform
// is not finite.
int EstimateSmoothedSimilarity(const std::vector<cv::Point2f>& points,
                               const std::vector<cv::Point2f>& reference_points, std::vector<float>& record,
                               const cv::Point2f& reference_mean, JXAffineTransform& out, float reference_scale);

// The similarity transform that maps the points' centroid onto the reference
// mean, turns them onto the normalised reference points (same count) and
// scales their RMS size to reference_scale (kept when that is not above 0).
// 0; -1 with out untouched when the counts differ or are 0, the points
// collapse to one point or the transform is not finite.
int EstimateSimilarityTransform(const std::vector<cv::Point2f>& points,
                                const std::vector<cv::Point2f>& reference_points, const cv::Point2f& reference_mean,
                                JXAffineTransform& out, float reference_scale);

#endif  // FACE_ALIGNMENT_SIMILARITY_TRANSFORM_H_
