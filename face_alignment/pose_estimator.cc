/*
 * Computes head pose and a 3D face mesh from 2D landmarks. EstimatePose brings the list to 82
 * points, turns them upright about the principal point, fits pose and shape, refines the pose with
 * a perspective camera, and finally turns the results back into the original image's orientation.
 * ComputeFaceShape3D wraps this for the C result record and fills its fixed-size vertex array. The
 * pose model must be loaded beforehand; a fitting record is either private to one call or kept in
 * that model and carried over to later calls.
 */
#include "face_alignment/pose_estimator.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include <Eigen/Core>
#include <opencv2/core/mat.hpp>

#include "face_alignment/contour_shape_fitting.h"
#include "face_alignment/jx_log.h"
#include "face_alignment/pnp_pose_refinement.h"
#include "face_alignment/pose_landmarks.h"
#include "face_alignment/pose_model_data.h"
#include "face_alignment/rotation_helpers.h"
#include "face_alignment/shape_fitting.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr int kExcerptFirst = 6;
constexpr int kExcerptEnd = 16;
constexpr int kResultVertices = 1000;
constexpr int kWrongPointCount = -110;

}  // namespace

PoseEstimate DefaultPoseEstimate() {
    PoseEstimate estimate;
    estimate.vertices.assign(kResultVertices, cv::Point3f(0.0f, 0.0f, 0.0f));
    return estimate;
}

PoseEstimate EstimatePose(std::vector<cv::Point2f> points, bool with_vertices, bool in_degrees, float focal_length,
                          float principal_x, float principal_y, bool use_shared_model, bool use_contour) {
    PoseModelData& model = GetPoseModelData();
    if (!model.loaded) {
        std::printf("ERROR: pose estimate not global init.\n");
        return DefaultPoseEstimate();
    }
    if (points.size() == 82 || points.size() == 86) {
        // Drops the trailing four points of an 86-point list and leaves 82 points as they are.
        points.resize(kPoseLandmarks);
    } else if (points.size() == 90 || points.size() == 94) {
        points = ReduceTo82Points(points);
    } else {
        std::printf("ERROR: number of points doesn't match.\n");
        return DefaultPoseEstimate();
    }

    // The turn happens about the principal point because that is where the optical axis meets the
    // image: with one focal length for both axes, turning the pixels there equals turning the
    // camera frame about z, so it can be undone exactly on the 3D pose.
    cv::Mat in_plane;
    FitInPlaneRotation(points, in_plane);
    const float a = in_plane.at<float>(0, 0), b = in_plane.at<float>(0, 1);
    const float c = in_plane.at<float>(1, 0), d = in_plane.at<float>(1, 1);
    for (cv::Point2f& p : points) {
        const float x = p.x - principal_x, y = p.y - principal_y;
        p = cv::Point2f(a * x + b * y + principal_x, c * x + d * y + principal_y);
    }

    // Declared outside the branch so that a private record lives until the function returns;
    // `record` is only a borrowed pointer in both cases.
    std::unique_ptr<PoseFittingModel> fresh;
    PoseFittingModel* record = nullptr;
    if (use_shared_model) {
        if (!model.shared_fitting_model) {
            model.shared_fitting_model = std::make_unique<PoseFittingModel>(model);
        }
        record = model.shared_fitting_model.get();
    } else {
        fresh = std::make_unique<PoseFittingModel>(model);
        record = fresh.get();
    }
    Eigen::VectorXf pose, coefficients;
    if (use_contour) {
        FitShapeWithContour(*record, pose, coefficients, points);
    } else {
        FitShape(*record, pose, coefficients, points);
    }
    Eigen::Matrix3f refined;
    Eigen::Vector3f t;
    // The camera here must be the one whose principal point the landmarks were turned about, and
    // the points passed are the turned ones, so `refined` and `t` still lack the in-plane
    // rotation.
    if (RefinePoseWithPnP(*record, points, coefficients, pose, refined, t, focal_length, focal_length, principal_x,
                          principal_y, use_contour) != 0) {
        return DefaultPoseEstimate();
    }

    // Q turns the de-rotated frame back into the image's.
    Eigen::Matrix3f q;
    // For a pure rotation c = -b and d = a, so this is the transpose and thus the inverse. With a
    // = 0 and b = 1 the offset (1, 0) was turned to (0, -1), and Q takes it back to (1, 0).
    q << a, -b, 0.0f, b, a, 0.0f, 0.0f, 0.0f, 1.0f;
    const Eigen::Matrix3f m = q * refined;
    PoseEstimate estimate;
    // The translation needs the same turn as the rotation, or the head would be placed where the
    // upright landmarks were; depth is unaffected by a turn about z.
    const float translation[3] = {a * t[0] - b * t[1], b * t[0] + a * t[1], t[2]};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Translation lands in elements 3, 7 and 11; the last row keeps its initial 0, 0, 0,
            // 1.
            estimate.pose_matrix[4 * row + col] = m(row, col);
        }
        estimate.pose_matrix[4 * row + 3] = translation[row];
    }
    // The angles come from the weak-perspective rotation, not from `refined`, so they can differ
    // slightly from those of `pose_matrix`. Reading three values from index 1 is valid because the
    // refinement succeeds only for a six-value pose.
    const Eigen::Vector3f angles = RotationMatrixToEuler(q * RotationVectorToMatrix(pose.segment<3>(1)));
    for (int i = 0; i < 3; ++i) {
        estimate.angles[i] = in_degrees ? static_cast<float>(angles[i] * kDegreesPerRadian) : angles[i];
    }
    // A shorter coefficient vector gives a shorter excerpt: 12 coefficients yield indices 6 to 11,
    // and six or fewer yield none.
    const Eigen::Index excerpt_end = std::min<Eigen::Index>(kExcerptEnd, coefficients.size());
    for (Eigen::Index i = kExcerptFirst; i < excerpt_end; ++i) {
        estimate.coefficient_excerpt.push_back(coefficients[i]);
    }
    if (with_vertices) {
        Eigen::MatrixXf mesh;
        // If the mesh cannot be evaluated, the vertices stay empty but the pose is still returned.
        if (EvaluateMesh(coefficients, mesh) == 0) {
            estimate.vertices.reserve(mesh.rows());
            for (Eigen::Index k = 0; k < mesh.rows(); ++k) {
                estimate.vertices.emplace_back(mesh(k, 0), mesh(k, 1), mesh(k, 2));
            }
        }
    }
    estimate.focal_length = focal_length;
    estimate.principal_x = principal_x;
    estimate.principal_y = principal_y;
    return estimate;
}

PoseEstimator::~PoseEstimator() {
    ReleasePoseModel();
}

int ComputeFaceShape3D(bool in_degrees, jx_face_shape_3d_t* result, float focal_length, float principal_x,
                       float principal_y, const jx_face_shape_t& shape) {
    if (result == nullptr) {
        return -99;
    }
    std::vector<cv::Point2f> points;
    int64_t gathered = 0;
    if (FaceShapeTo94Points(shape, points, gathered) != 0) {
        // Called directly instead of through JX_LOGE, which would print this function's own name
        // as the source.
        JXLogLine('E', JX_LOG_COMPONENT, "jx_face_alignment_get_face_shape_3d",
                  "Get Face Shape 3D with wrong pts num : %lld\n", static_cast<long long>(gathered));
        return kWrongPointCount;
    }
    const PoseEstimate estimate = EstimatePose(points, true, in_degrees, focal_length, principal_x, principal_y);
    std::copy(estimate.angles, estimate.angles + 3, result->angles);
    std::copy(estimate.pose_matrix, estimate.pose_matrix + 16, result->pose_matrix);
    // The cap keeps writes inside the result's array, while the loop still covers all 1000
    // entries, so a reused result keeps no old vertices: with 600 present, entries 600 to 999
    // become zero.
    const size_t present = std::min<size_t>(estimate.vertices.size(), kResultVertices);
    for (size_t k = 0; k < kResultVertices; ++k) {
        const cv::Point3f v = k < present ? estimate.vertices[k] : cv::Point3f();
        result->vertices[k][0] = v.x;
        result->vertices[k][1] = v.y;
        result->vertices[k][2] = v.z;
    }
    return 0;
}
