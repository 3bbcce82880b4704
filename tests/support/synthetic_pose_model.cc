/*
 * Builds a deterministic face-like shape model and the matching tools to pose and project it, so a
 * fit can be compared with known answers. MakeSyntheticPoseModel fills mesh, landmark and
 * silhouette arrays from one set of vertices, and SyntheticLayout82 evaluates that mesh for given
 * coefficients. The projection functions turn those points into image points, while
 * ScopedPoseModel installs the model for the code under test. Stacked arrays hold all x values,
 * then all y, then all z, and the code here relies on that order.
 */
#include "support/synthetic_pose_model.h"

#include <cmath>
#include <random>
#include <utility>

#include <opencv2/calib3d.hpp>

#include "face_alignment/pose_landmarks.h"

namespace nimbo_test {
namespace {

constexpr int kMeshVertices = 1000;
constexpr int kLineVertices = 5;
constexpr float kHalfWidth = 1.3f, kHalfHeight = 1.7f, kDepth = 0.9f;
// Mesh index of each of the 60 landmarks. It leaves out 34, 42, 80, 81 and the contour points
// 61-69 and 71-79, so from position 34 on the index no longer equals the position: entry 34 is
// vertex 35 and entry 59 is vertex 70.
constexpr int kBaseList[60] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                               20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 35, 36, 37, 38, 39, 40,
                               41, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 70};

float Depth(float x, float y) {
    // What is left under the root of the ellipsoid equation. At (0.65, 0) it is 1 - 0.25 = 0.75,
    // giving z of about -0.78; the centre gives -0.9. Points outside the outline would make it
    // negative, so it is clamped and they get depth 0 instead of NaN.
    const float e = 1.0f - (x / kHalfWidth) * (x / kHalfWidth) - (y / kHalfHeight) * (y / kHalfHeight);
    return -kDepth * std::sqrt(std::max(0.0f, e));
}

// Uniform in [-1, 1), the same on every standard library.
float Uniform(std::mt19937& gen) {
    // The divisor is 2^32, the number of values the generator can return: 0 maps to -1 and
    // 2147483648 to 0. The standard fixes the output of mt19937 but not that of its distributions,
    // hence the arithmetic by hand.
    return static_cast<float>(gen() / 4294967296.0 * 2.0 - 1.0);
}

}  // namespace

PoseModelData MakeSyntheticPoseModel(int k, uint32_t seed) {
    // One generator feeds the vertices first and the basis after them, so adding, removing or
    // reordering a draw changes every number that follows for the same seed.
    std::mt19937 gen(seed);
    const int n = kMeshVertices;
    Eigen::MatrixXf vertices(n, 3);
    const cv::Mat& mean_shape = MeanShape82();
    for (int i = 0; i < n; ++i) {
        float x, y, z;
        if (i < 82) {
            x = mean_shape.at<float>(0, i);
            y = mean_shape.at<float>(1, i);
            z = (i >= 61 && i <= 79 && i != 70) ? 0.0f : Depth(x, y);
        } else {
            // Draws again until the point falls strictly inside the outline, which spreads the
            // points evenly over the ellipse and leaves Depth something positive under its root.
            do {
                x = kHalfWidth * Uniform(gen);
                y = kHalfHeight * Uniform(gen);
            } while ((x / kHalfWidth) * (x / kHalfWidth) + (y / kHalfHeight) * (y / kHalfHeight) >= 1.0f);
            z = Depth(x, y);
        }
        vertices.row(i) << x, y, z;
    }
    PoseModelData model;
    model.mesh_mean.resize(3 * n);
    for (int axis = 0; axis < 3; ++axis) {
        // Vertex i has its coordinate for an axis at axis * n + i: with n = 1000, vertex 5 has x
        // at 5, y at 1005 and z at 2005.
        model.mesh_mean.segment(axis * n, n) = vertices.col(axis);
    }
    model.mesh_basis.resize(3 * n, k);
    for (int c = 0; c < k; ++c) {
        for (int r = 0; r < 3 * n; ++r) {
            model.mesh_basis(r, c) = 0.03f * Uniform(gen);
        }
    }
    model.shape_sigma.resize(k);
    for (int i = 0; i < k; ++i) {
        // The spread falls slowly with the index: 1 for the first coefficient, 0.5 for the
        // eleventh.
        model.shape_sigma[i] = 1.0f / (1.0f + 0.1f * i);
    }

    model.landmark_mean.resize(180);
    model.landmark_basis.resize(180, k);
    for (int axis = 0; axis < 3; ++axis) {
        for (int j = 0; j < 60; ++j) {
            // Mean and basis rows are copied from the same mesh row, so landmarks and mesh agree
            // for any coefficients. Landmark 34 has its y in row 94, taken from mesh row 1035.
            model.landmark_mean[axis * 60 + j] = model.mesh_mean[axis * n + kBaseList[j]];
            model.landmark_basis.row(axis * 60 + j) = model.mesh_basis.row(axis * n + kBaseList[j]);
        }
    }
    const auto xs = model.landmark_mean.segment(0, 60);
    const auto ys = model.landmark_mean.segment(60, 60);
    // Extents of the mean landmarks in model units, with the contour points not counted.
    model.landmark_box_width = xs.maxCoeff() - xs.minCoeff();
    model.landmark_box_height = ys.maxCoeff() - ys.minCoeff();

    const int contour[18] = {61, 62, 63, 64, 65, 66, 67, 68, 69, 71, 72, 73, 74, 75, 76, 77, 78, 79};
    const float turns[kLineVertices] = {0.0f, -20.0f, 20.0f, -40.0f, 40.0f};
    const int v = 18 * kLineVertices;
    model.silhouette_mean.resize(3 * v);
    model.silhouette_basis.resize(3 * v, k);
    for (int line = 0; line < 18; ++line) {
        const int source = contour[line];
        std::vector<int32_t> ids;
        for (int j = 0; j < kLineVertices; ++j) {
            const int id = line * kLineVertices + j;
            const float phi = turns[j] * static_cast<float>(CV_PI) / 180.0f;
            const float x = vertices(source, 0), z = vertices(source, 2);
            // Rotation about the y axis. Contour vertices have z = 0, so at -20 degrees a point
            // with x = 1 goes to x = 0.94, z = 0.34, while y stays as it is.
            model.silhouette_mean[id] = x * std::cos(phi) + z * std::sin(phi);
            model.silhouette_mean[v + id] = vertices(source, 1);
            model.silhouette_mean[2 * v + id] = -x * std::sin(phi) + z * std::cos(phi);
            for (int axis = 0; axis < 3; ++axis) {
                // The basis rows are copied without being turned, so a coefficient shifts all five
                // vertices of a line by the same offset.
                model.silhouette_basis.row(axis * v + id) = model.mesh_basis.row(axis * n + source);
            }
            ids.push_back(id);
        }
        model.contour_lines.push_back(ids);
    }
    return model;
}

std::vector<cv::Point3f> SyntheticLayout82(const PoseModelData& model, const Eigen::VectorXf& coefficients) {
    const Eigen::Index n = model.mesh_mean.size() / 3;
    std::vector<cv::Point3f> points(82);
    for (int i = 0; i < 82; ++i) {
        float p[3];
        for (int axis = 0; axis < 3; ++axis) {
            // The coefficient vector must be as long as the basis has columns, and the mesh must
            // hold at least 82 vertices.
            p[axis] = model.mesh_mean[axis * n + i] + model.mesh_basis.row(axis * n + i).dot(coefficients);
        }
        points[i] = cv::Point3f(p[0], p[1], p[2]);
    }
    return points;
}

Eigen::VectorXf SyntheticCoefficients(const PoseModelData& model, float amplitude) {
    Eigen::VectorXf c(model.shape_sigma.size());
    for (Eigen::Index i = 0; i < c.size(); ++i) {
        // The sine varies sign and size without a random source and keeps each value within
        // amplitude * sigma. With amplitude 1 the first two are about 0.30 and 0.83.
        c[i] = amplitude * model.shape_sigma[i] * std::sin(1.7f * static_cast<float>(i) + 0.3f);
    }
    return c;
}

Eigen::VectorXf PoseVector(float s, float w1, float w2, float w3, float tx, float ty) {
    Eigen::VectorXf p(6);
    p << s, w1, w2, w3, tx, ty;
    return p;
}

Eigen::Matrix3f RodriguesMatrix(const cv::Vec3d& rvec) {
    cv::Matx33d r;
    cv::Rodrigues(rvec, r);
    Eigen::Matrix3f m;
    for (int i = 0; i < 9; ++i) {
        // Matx stores its values row by row and Eigen column by column by default, so elements are
        // placed by index: value 5 goes to row 1, column 2. A raw copy would transpose the
        // rotation.
        m(i / 3, i % 3) = static_cast<float>(r.val[i]);
    }
    return m;
}

std::vector<cv::Point2f> ProjectWeakPerspective(const std::vector<cv::Point3f>& points, const Eigen::VectorXf& pose) {
    cv::Matx33d r;
    cv::Rodrigues(cv::Vec3d(pose[1], pose[2], pose[3]), r);
    std::vector<cv::Point2f> out;
    for (const cv::Point3f& p : points) {
        const cv::Vec3d q = r * cv::Vec3d(p.x, p.y, p.z);
        // Depth after rotation is dropped, and the shift is added unscaled: s = 100, x = 0.5 and
        // tx = 320 give 370.
        out.emplace_back(static_cast<float>(pose[0] * q[0] + pose[4]), static_cast<float>(pose[0] * q[1] + pose[5]));
    }
    return out;
}

std::vector<cv::Point2f> ProjectPinhole(const std::vector<cv::Point3f>& points, const cv::Vec3d& rvec,
                                        const cv::Vec3d& tvec, float f, float cx, float cy) {
    cv::Matx33d r;
    cv::Rodrigues(rvec, r);
    std::vector<cv::Point2f> out;
    for (const cv::Point3f& p : points) {
        const cv::Vec3d q = r * cv::Vec3d(p.x, p.y, p.z) + tvec;
        // Divides by camera depth, so tvec must bring the points to positive z. With f = 500, cx =
        // 320, x = 0.1 and depth 2 the result is 345.
        out.emplace_back(static_cast<float>(f * q[0] / q[2] + cx), static_cast<float>(f * q[1] / q[2] + cy));
    }
    return out;
}

ScopedPoseModel::ScopedPoseModel(PoseModelData model, bool through_loader) {
    if (through_loader) {
        // The loader reports success as 0. Plain assignment leaves loaded_ false, so Loaded() says
        // nothing about that path.
        loaded_ = LoadPoseModel(std::move(model)) == 0;
    } else {
        GetPoseModelData() = std::move(model);
    }
}

ScopedPoseModel::~ScopedPoseModel() {
    // Resets to an empty model rather than the one present before, so scopes must not be nested:
    // the outer one would lose its model when the inner one ends.
    GetPoseModelData() = PoseModelData();
}

}  // namespace nimbo_test
