/*
 * Holds the process-wide face model, checks a candidate before it is installed, and evaluates
 * point models for a fit. LoadPoseModel passes the candidate through ModelFault and replaces the
 * stored model only when no fault is found, so the evaluation code meets sizes that agreed at load
 * time. GatherLandmarks lays out observed image points and ProjectLandmarks the model's points in
 * the same way, all x and then all y, which lets a fit subtract one vector from the other.
 */
#include "face_alignment/pose_model_data.h"

#include <cmath>
#include <utility>

#include "face_alignment/jx_log.h"
#include "face_alignment/rotation_helpers.h"

namespace {

constexpr int kPoseSlotRows = 3 * kPoseContourSlots;

// Positions in the 82-point layout of the base list and the contour list.
constexpr int kBaseList[kPoseBaseLandmarks] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                               15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                               30, 31, 32, 33, 35, 36, 37, 38, 39, 40, 41, 43, 44, 45, 46,
                                               47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 70};
// 70 is absent because the base list already has it; 80 and 81 are in neither list.
constexpr int kContourList[kPoseContourLandmarks] = {61, 62, 63, 64, 65, 66, 67, 68, 69,
                                                     71, 72, 73, 74, 75, 76, 77, 78, 79};

// A point model of `points` points: 3 points rows in the mean and basis, K
// basis columns.
bool PointModelFits(const Eigen::VectorXf& mean, const Eigen::MatrixXf& basis, Eigen::Index k) {
    return basis.rows() == mean.size() && basis.cols() == k;
}

bool FinitePositive(float value) {
    return std::isfinite(value) && value > 0.0f;
}

// The first fault of a model to be loaded, or nullptr.
const char* ModelFault(const PoseModelData& m) {
    // shape_sigma sets K, and each basis below is measured against it.
    const Eigen::Index k = m.shape_sigma.size();
    if (k < kPoseMinCoefficients) {
        return "fewer than 16 shape coefficients";
    }
    for (Eigen::Index i = 0; i < k; ++i) {
        if (!FinitePositive(m.shape_sigma[i])) {
            return "a shape sigma not finite and positive";
        }
    }
    if (m.mesh_mean.size() % 3 != 0 || m.mesh_mean.size() / 3 < kPoseMinMeshVertices ||
        !PointModelFits(m.mesh_mean, m.mesh_basis, k)) {
        return "mesh not 3N x K with N >= 1000";
    }
    if (m.landmark_mean.size() != 3 * kPoseBaseLandmarks || !PointModelFits(m.landmark_mean, m.landmark_basis, k)) {
        return "landmark model not 180 x K";
    }
    // The division drops a remainder, so the size is also tested for a multiple of 3. V is needed
    // again below as the bound for contour and shared-record vertex ids.
    const Eigen::Index v = m.silhouette_mean.size() / 3;
    if (m.silhouette_mean.size() % 3 != 0 || v < 1 || !PointModelFits(m.silhouette_mean, m.silhouette_basis, k)) {
        return "silhouette model not 3V x K";
    }
    if (m.contour_lines.empty()) {
        return "no contour lines";
    }
    for (const std::vector<int32_t>& line : m.contour_lines) {
        if (line.empty()) {
            return "an empty contour line";
        }
        for (int32_t id : line) {
            if (id < 0 || id >= v) {
                return "a contour vertex outside the silhouette model";
            }
        }
    }
    if (!FinitePositive(m.landmark_box_width) || !FinitePositive(m.landmark_box_height)) {
        return "landmark box size not finite and positive";
    }
    if (const PoseFittingModel* shared = m.shared_fitting_model.get()) {
        const size_t ids = shared->contour_vertex_ids.size();
        // Either no vertices have been chosen yet or there is one for each of the 36 contour
        // slots.
        bool ids_ok = ids == 0 || ids == 2 * kPoseContourLandmarks;
        for (int32_t id : shared->contour_vertex_ids) {
            ids_ok = ids_ok && id >= 0 && id < v;
        }
        if (!ids_ok || shared->point_mean.size() != kPoseSlotRows || shared->point_basis.rows() != kPoseSlotRows ||
            shared->point_basis.cols() != k || shared->pose.size() != 6 || shared->coefficients.size() != k ||
            shared->prior_weights.size() != 6 + k) {
            return "shared fitting record not sized for the model";
        }
    }
    return nullptr;
}

}  // namespace

PoseFittingModel::PoseFittingModel(const PoseModelData& model) {
    const Eigen::Index k = model.shape_sigma.size();
    // Filling with zeros also gives each vector and matrix its final size, so the early return
    // below still leaves a record with all its slots.
    pose = Eigen::VectorXf::Zero(6);
    coefficients = Eigen::VectorXf::Zero(k);
    prior_weights = Eigen::VectorXf::Zero(6 + k);
    point_mean = Eigen::VectorXf::Zero(kPoseSlotRows);
    point_basis = Eigen::MatrixXf::Zero(kPoseSlotRows, k);
    if (model.landmark_mean.size() != 3 * kPoseBaseLandmarks ||
        model.landmark_basis.rows() != model.landmark_mean.size() || model.landmark_basis.cols() != k) {
        return;  // an unchecked model: the landmark rows stay 0
    }
    // The x, y and z blocks are 60 rows long in the landmark model but 96 in the record, so each
    // is copied separately. Landmark rows 60-119, the y values, go to rows 96-155, and rows
    // 156-191 stay 0 for the contour slots.
    for (int block = 0; block < 3; ++block) {
        point_mean.segment(block * kPoseContourSlots, kPoseBaseLandmarks) =
            model.landmark_mean.segment(block * kPoseBaseLandmarks, kPoseBaseLandmarks);
        point_basis.middleRows(block * kPoseContourSlots, kPoseBaseLandmarks) =
            model.landmark_basis.middleRows(block * kPoseBaseLandmarks, kPoseBaseLandmarks);
    }
}

PoseModelData& GetPoseModelData() {
    // Created on first use. LoadPoseModel assigns into this same object, so the reference stays
    // valid across a load, but a pointer to the previous shared fitting record does not.
    static PoseModelData model;
    return model;
}

// The unique_ptr member makes the model movable but not copyable, so callers hand over ownership.
// A refused model is destroyed with the parameter.
int LoadPoseModel(PoseModelData model) {
    if (const char* fault = ModelFault(model)) {
        JX_LOGE("pose model refused: %s\n", fault);
        return -1;
    }
    model.loaded = true;
    GetPoseModelData() = std::move(model);
    return 0;
}

void ReleasePoseModel() {
    // Only the fitting record goes; the model arrays and the loaded flag stay as they are.
    GetPoseModelData().shared_fitting_model.reset();
}

int GatherLandmarks(const std::vector<cv::Point2f>& points, Eigen::VectorXf& out, bool with_contour) {
    if (points.size() != static_cast<size_t>(kPoseLandmarks)) {
        return -1;
    }
    const int n = with_contour ? kPoseContourSlots : kPoseBaseLandmarks;
    out.resize(2 * n);
    for (int i = 0; i < n; ++i) {
        // The remainder starts the contour list over for the second copy: slots 60 and 78 both
        // take landmark 61, slots 77 and 95 both take 79.
        const int source =
            i < kPoseBaseLandmarks ? kBaseList[i] : kContourList[(i - kPoseBaseLandmarks) % kPoseContourLandmarks];
        out[i] = points[source].x;
        out[n + i] = points[source].y;
    }
    return 0;
}

int ProjectLandmarks(const Eigen::VectorXf& mean, const Eigen::MatrixXf& basis, const Eigen::VectorXf& coefficients,
                     const Eigen::VectorXf& pose, Eigen::VectorXf& out) {
    if (coefficients.size() != basis.cols() || basis.rows() != mean.size() || mean.size() % 3 != 0 ||
        pose.size() != 6) {
        return -1;
    }
    const Eigen::Index n = mean.size() / 3;
    // Evaluated into its own vector before out is resized. pose is still read after the resize, so
    // out must not be the same vector as pose.
    const Eigen::VectorXf s = mean + basis * coefficients;
    const Eigen::Matrix3f r = RotationVectorToMatrix(pose.segment<3>(1));
    // Eigen matrices are column-major by default, so the x, y and z blocks of s become the three
    // columns without a copy.
    const Eigen::Map<const Eigen::MatrixXf> points(s.data(), n, 3);
    out.resize(2 * n);
    // Only the first two rotated coordinates are formed. Depth has no effect on the image position
    // in a weak-perspective view, so the third row of r is unused.
    out.head(n) = (pose[0] * (points * r.row(0).transpose())).array() + pose[4];
    out.tail(n) = (pose[0] * (points * r.row(1).transpose())).array() + pose[5];
    return 0;
}

int EvaluateMesh(const Eigen::VectorXf& coefficients, Eigen::MatrixXf& out) {
    const PoseModelData& model = GetPoseModelData();
    // Before a model is loaded the basis has no columns, so a non-empty coefficient vector is
    // refused here.
    if (coefficients.size() != model.mesh_basis.cols() || model.mesh_basis.rows() != model.mesh_mean.size() ||
        model.mesh_mean.size() % 3 != 0) {
        return -1;
    }
    const Eigen::VectorXf s = model.mesh_mean + model.mesh_basis * coefficients;
    // The assignment copies the mapped values, so out does not depend on the local s.
    out = Eigen::Map<const Eigen::MatrixXf>(s.data(), s.size() / 3, 3);
    return 0;
}
