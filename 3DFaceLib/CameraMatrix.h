#ifndef NIMBO_3DFACELIB_CAMERAMATRIX_H_
#define NIMBO_3DFACELIB_CAMERAMATRIX_H_

#include <cstdint>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

// Camera model and head-pose solvers of the 3D face fits. Stateless.
//
// Matrices are CV_32F unless a type is named. A 3 x 4 model-view [R | t] maps
// a model point X to camera coordinates R·X + t. Euler triples are degrees in
// the order pitch (x), yaw (y), roll (z). A pose vector holds at least pitch,
// yaw, roll, tx, ty, tz; later entries are carried along untouched.
// Violated preconditions are programming errors: they throw
// std::invalid_argument carrying the violated condition.

enum class CameraType : int32_t {
    Orthographic = 0,
    Perspective = 1,
};

// Orthographic camera of the legacy fitters, passed by value.
struct FacePoseParameters {
    CameraType camera_type = CameraType::Orthographic;
    float left = 0.f;
    float right = 0.f;
    float bottom = 0.f;
    float top = 0.f;
    float rotation[4] = {0.f, 0.f, 0.f, 1.f};  // quaternion x, y, z, w
    float t_x = 0.f;
    float t_y = 0.f;
    int32_t screen_width = 0;
    int32_t screen_height = 0;
};

// Result of solveposeprojectmatrixFast: rotation, image translation already
// divided by the scale, and the scale.
struct ScaledOrthoPose {
    cv::Mat R;  // 3 x 3 CV_32F
    double tx = 0.0;
    double ty = 0.0;
    double s = 0.0;
};

// One (x weight, y weight) pair per correspondence.
using WeightPairs = std::vector<std::pair<float, float>>;

// 3 x 4 affine camera in pixels (origin top left, y down) of an orthographic
// camera; its last row is (0, 0, 0, 1). Throws std::runtime_error for any
// camera type but Orthographic.
cv::Mat get_3x4_affine_camera_matrix(FacePoseParameters params, int width, int height);
cv::Mat get_3x4_affine_camera_matrixFast(FacePoseParameters params, int width, int height);

// Euler triple of R = Rz(roll)·Ry(yaw)·Rx(pitch), pitch folded into [−90, 90].
cv::Vec3d rotationMatrix2EulerDegree(const cv::Matx33d& R);
// Euler triple through a quaternion: (a, −b, −c) for Rx(a)·Ry(b)·Rz(c), pitch
// folded into [−90, 90]. A non-finite result is reported on standard output
// and returned as (0, 0, 0).
cv::Vec3d rotationMatrix2EulerDegreeByQuat(const cv::Matx33d& R);
// Rx(a)·Ry(b)·Rz(c) of angles in radians.
cv::Matx33d eulerRadian2RotationMatrix(const cv::Vec3d& angles);
// The pose with its rotation corrected for the viewing direction of its
// translation. Throws std::out_of_range for fewer than six values.
std::vector<float> correctEulerWithCameraRotation(const std::vector<float>& pose);
// out ← 3 x 4 [R | t] of the pose: pitch plus a half turn about x acts first,
// then yaw, roll and the translation.
void poseParams2TransformMatrix(const std::vector<float>& pose, cv::Mat& out);

// Weak-perspective pose (pitch, yaw, roll, X, Y, Z): the pinhole translation
// of focal length f and principal point (cx, cy) that reproduces the fitted
// scaled-orthographic camera. Needs as many image as model points, at least 4.
std::vector<float> solvePNPWithWeak(const std::vector<cv::Point3f>& model_points,
                                    const std::vector<cv::Point2f>& image_points, float f, float cx, float cy,
                                    int unused);
// As solvePNPWithWeak with each equation scaled by its weight (first for x,
// second for y); the Euler triple comes from rotationMatrix2EulerDegreeByQuat.
std::vector<float> solvePNPWithWeakByQuat(const std::vector<cv::Point3f>& model_points,
                                          const std::vector<cv::Point2f>& image_points,
                                          const WeightPairs& weight_pair, float f, float cx, float cy, int unused);
// Scaled-orthographic pose from homogeneous model points (x, y, z, w), one per
// image point; with flip, an image point (u, v) is read as (u, height − v).
ScaledOrthoPose solveposeprojectmatrixFast(const std::vector<cv::Point2f>& image_points,
                                           const std::vector<float*>& model_points, bool flip, int width,
                                           int height);
// Refines pose[0..5] in place with an iterative PnP started at the pose;
// later entries stay. Throws std::out_of_range for fewer than six values.
void solvePNPWithFull(const std::vector<cv::Point3f>& model_points, const std::vector<cv::Point2f>& image_points,
                      const cv::Mat& K, std::vector<float>& pose);
// pose ← the six values of an EPnP solution.
void solveEPNP(const std::vector<cv::Point3f>& model_points, const std::vector<cv::Point2f>& image_points,
               const cv::Mat& K, std::vector<float>& pose);
// Damped Gauss-Newton refinement of a 3 x 4 [R | t] (at most 20 steps); an
// empty weight list weighs every equation 1.
cv::Mat alignPose(const std::vector<cv::Point3f>& model_points, const std::vector<cv::Point2f>& image_points,
                  const cv::Mat& K, const cv::Mat& Rt, const WeightPairs& weight_pair);

#endif  // NIMBO_3DFACELIB_CAMERAMATRIX_H_
