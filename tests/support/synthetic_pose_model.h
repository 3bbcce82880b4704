#ifndef NIMBO_TESTS_SUPPORT_SYNTHETIC_POSE_MODEL_H_
#define NIMBO_TESTS_SUPPORT_SYNTHETIC_POSE_MODEL_H_

#include <cstdint>
#include <vector>

#include <Eigen/Core>
#include <opencv2/core/types.hpp>

#include "face_alignment/pose_model_data.h"

namespace nimbo_test {

// A pose model for the face alignment library's pose fitter, made with a fixed
// seed (no model file exists). 1000 mesh vertices on a half ellipsoid facing
// the camera (-z): vertices 0-81 are the 82-point layout (the mean shape's x
// and y; the contour landmarks 61-79 on the frontal silhouette, z = 0), the
// rest scattered over the face. K shape coefficients with sigma_i =
// 1 / (1 + 0.1 i) and a random basis of about 0.03 model units per unit
// coefficient. The 60 landmark vertices are layout vertices (a subset of the
// mesh). 18 contour lines, one per contour landmark (61-69, then 71-79), of 5
// silhouette vertices: the landmark's vertex first, then it turned by -20,
// +20, -40 and +40 degrees about the vertical axis, sharing its basis rows.
PoseModelData MakeSyntheticPoseModel(int k, uint32_t seed = 49);

// Layout points 0-81 of the model's mesh for the coefficients, model units.
std::vector<cv::Point3f> SyntheticLayout82(const PoseModelData& model, const Eigen::VectorXf& coefficients);

// Coefficients inside the model's range: amplitude sigma_i sin(1.7 i + 0.3).
Eigen::VectorXf SyntheticCoefficients(const PoseModelData& model, float amplitude);

// The pose vector [s, w1, w2, w3, tx, ty] of the pose fitter.
Eigen::VectorXf PoseVector(float s, float w1, float w2, float w3, float tx, float ty);

// cv::Rodrigues of a rotation vector, as a float matrix.
Eigen::Matrix3f RodriguesMatrix(const cv::Vec3d& rvec);

// Weak-perspective image points: s R X + (tx, ty) of the pose
// [s, w1, w2, w3, tx, ty] (R through cv::Rodrigues).
std::vector<cv::Point2f> ProjectWeakPerspective(const std::vector<cv::Point3f>& points, const Eigen::VectorXf& pose);

// Pinhole image points of R X + t with focal length f and principal point.
std::vector<cv::Point2f> ProjectPinhole(const std::vector<cv::Point3f>& points, const cv::Vec3d& rvec,
                                        const cv::Vec3d& tvec, float f, float cx, float cy);

// Makes a model the process-wide pose model for a scope, through LoadPoseModel
// (Loaded() tells whether it accepted) or, for models the loader refuses on
// purpose, by plain assignment; leaves the process-wide model empty after.
class ScopedPoseModel {
public:
    explicit ScopedPoseModel(PoseModelData model, bool through_loader = true);
    ~ScopedPoseModel();
    ScopedPoseModel(const ScopedPoseModel&) = delete;
    ScopedPoseModel& operator=(const ScopedPoseModel&) = delete;
    bool Loaded() const { return loaded_; }

private:
    bool loaded_ = false;
};

}  // namespace nimbo_test

#endif
