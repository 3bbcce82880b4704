/*
 * Refines a weak-perspective head pose into a full perspective one. The landmarks and the 3D
 * points rebuilt from the shape coefficients are rearranged into matching OpenCV rows, the weak
 * pose is converted into a starting rotation and translation, and solvePnP improves both. Results
 * collect in local variables and reach the caller's outputs only after the last check, which is
 * how a failure leaves them untouched.
 */
#include "face_alignment/pnp_pose_refinement.h"

#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "face_alignment/jx_log.h"
#include "face_alignment/pose_model_data.h"
#include "face_alignment/rotation_helpers.h"

void EigenToCvMat(const Eigen::MatrixXf& matrix, cv::Mat& out) {
    const int rows = static_cast<int>(matrix.rows());
    const int cols = static_cast<int>(matrix.cols());
    if (rows == 0 || cols == 0) {
        out.create(rows, cols, CV_32F);
        return;
    }
    // The column-major data read as a cols x rows row-major matrix is the
    // transpose; transposing it again makes the copy.
    const cv::Mat transposed(cols, rows, CV_32F, const_cast<float*>(matrix.data()), sizeof(float) * rows);
    out = transposed.t();
}

int RefinePoseWithPnP(const PoseFittingModel& record, const std::vector<cv::Point2f>& landmarks,
                      const Eigen::VectorXf& coefficients, const Eigen::VectorXf& pose, Eigen::Matrix3f& rotation,
                      Eigen::Vector3f& translation, float fx, float fy, float cx, float cy, bool use_contour) {
    // The pose holds the scale, a three-value rotation vector and the x and y image translation;
    // another length is turned into scale 0 and rejected below.
    const float s = pose.size() == 6 ? pose[0] : 0.0f;
    // A zero or non-finite scale would start the solver at an infinite depth.
    if (!(std::isfinite(s) && s > 0.0f)) {
        return -1;
    }
    // A pinhole camera magnifies by fx / depth, so this depth reproduces the fitted scale: fx 1000
    // and s 2 give 500.
    const float tz = fx / s;
    Eigen::VectorXf gathered;
    if (GatherLandmarks(landmarks, gathered, use_contour) != 0) {
        return -1;
    }
    const Eigen::Index n = gathered.size() / 2;
    const PoseModelData& model = GetPoseModelData();
    const Eigen::VectorXf& mean = use_contour ? record.point_mean : model.landmark_mean;
    const Eigen::MatrixXf& basis = use_contour ? record.point_basis : model.landmark_basis;
    // Both the product and the 3 x n reshape below depend on these sizes agreeing.
    if (coefficients.size() != basis.cols() || basis.rows() != mean.size() || mean.size() != 3 * n) {
        return -1;
    }
    const Eigen::VectorXf shape = mean + basis * coefficients;

    cv::Mat image_points, stacked, object_points;
    // The first n gathered values become the x column and the next n the y column, giving one
    // landmark per row.
    EigenToCvMat(Eigen::Map<const Eigen::MatrixXf>(gathered.data(), n, 2), image_points);
    EigenToCvMat(shape, stacked);
    // The shape vector is stacked as all x, all y, then all z. Three rows of n, transposed, give
    // one 3D point per row in the landmarks' order.
    object_points = stacked.reshape(1, 3).t();
    const cv::Matx33f camera(fx, 0.0f, cx, 0.0f, fy, cy, 0.0f, 0.0f, 1.0f);
    cv::Vec3d rvec(pose[1], pose[2], pose[3]);
    // Back-projects the image translation to the starting depth: 100 pixels right of cx at depth
    // 500 with fx 1000 gives x = 50.
    const float x = static_cast<float>(static_cast<double>(pose[4] - cx) * tz / fx);
    const float y = static_cast<float>(static_cast<double>(pose[5] - cy) * tz / fy);
    if (!(std::isfinite(x) && std::isfinite(y) && std::isfinite(tz))) {
        return -1;  // a zero focal length or a non-finite camera
    }
    cv::Vec3d tvec(x, y, tz);
    try {
        // The `true` makes the solver start from rvec and tvec, which it then overwrites; noArray
        // means no lens distortion.
        cv::solvePnP(object_points, image_points, camera, cv::noArray(), rvec, tvec, true, cv::SOLVEPNP_ITERATIVE);
    } catch (const cv::Exception& e) {
        JX_LOGE("pose refinement failed: %s\n", e.what());
        return -1;
    }
    const Eigen::Vector3f solved_rotation(static_cast<float>(rvec[0]), static_cast<float>(rvec[1]),
                                          static_cast<float>(rvec[2]));
    const Eigen::Vector3f solved_translation(static_cast<float>(tvec[0]), static_cast<float>(tvec[1]),
                                             static_cast<float>(tvec[2]));
    if (!solved_rotation.allFinite() || !solved_translation.allFinite()) {
        return -1;
    }
    rotation = RotationVectorToMatrix(solved_rotation);
    translation = solved_translation;
    return 0;
}
