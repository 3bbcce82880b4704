#ifndef FACE_ALIGNMENT_PNP_POSE_REFINEMENT_H_
#define FACE_ALIGNMENT_PNP_POSE_REFINEMENT_H_

#include <vector>

#include <Eigen/Core>
#include <opencv2/core/mat.hpp>

struct PoseFittingModel;

// Perspective head pose for a pinhole camera (fx, fy, cx, cy in pixels) from
// the weak-perspective fit: OpenCV's iterative point-to-pose solver over the
// fitted 3D points and the landmarks they explain (60 base slots, or the 96
// contour slots of the record's point model with use_contour), started from
// the fit's rotation and from the translation at depth fx / s under the fit's
// image translation. 0 with the rotation (3 x 3) and the translation (model
// units, camera frame). -1 with both untouched when the pose scale is not
// finite and positive, the start translation is not finite (a zero focal
// length), the landmarks are not 82 points, the coefficients do not fit the
// model, the solver throws (its message is printed), or its result is not
// finite.
int RefinePoseWithPnP(const PoseFittingModel& record, const std::vector<cv::Point2f>& landmarks,
                      const Eigen::VectorXf& coefficients, const Eigen::VectorXf& pose, Eigen::Matrix3f& rotation,
                      Eigen::Vector3f& translation, float fx, float fy, float cx, float cy, bool use_contour);

// Copies a column-major float matrix into a new single-channel float OpenCV
// matrix of the same rows and columns (row-major, own storage).
void EigenToCvMat(const Eigen::MatrixXf& matrix, cv::Mat& out);

#endif  // FACE_ALIGNMENT_PNP_POSE_REFINEMENT_H_
