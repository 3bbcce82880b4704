/*
 * Fits pose and shape coefficients of a 3D face model to 2D landmarks, including the face contour,
 * whose points have no fixed vertex on the model. Each fit step is followed by a new match: the
 * current shape is rotated by the current pose, one silhouette vertex is chosen per contour line,
 * and each contour landmark takes the nearest. The chosen vertices are copied into the record's
 * point model for the next step. The match also stays in the record, so a later call starts from
 * it, and calls for one face must share one record.
 */
#include "face_alignment/contour_shape_fitting.h"

#include <cmath>
#include <cstdio>

#include "face_alignment/pose_model_data.h"
#include "face_alignment/rotation_helpers.h"
#include "face_alignment/shape_fitting.h"

namespace {

constexpr int kIterations = 3;
// Iterations after which the match is renewed.
constexpr int kMatchRenewals = 2;
// Written over the nearest distance so that the search for the second nearest passes it by.
constexpr float kFarAway = 9999.0f;
constexpr float kFrontalTurn = -0.02f;

// Row weights of a contour step: the first eyebrow slots (0-15) count little,
// the contour slots almost nothing in the first step of a kept match.
Eigen::VectorXf ContourWeights(bool first_iteration) {
    // The rows hold all x values first and then all y values, n of each, so the same slot is set
    // once per axis. After the first step the contour counts more in x (0.25) than in y (0.1).
    constexpr int n = kPoseContourSlots;
    Eigen::VectorXf w = Eigen::VectorXf::Ones(2 * n);
    for (int axis = 0; axis < 2; ++axis) {
        w.segment(axis * n, 16).setConstant(0.1f);
        const float contour = first_iteration ? 0.01f : (axis == 0 ? 0.25f : 0.1f);
        w.segment(axis * n + kPoseBaseLandmarks, 2 * kPoseContourLandmarks).setConstant(contour);
    }
    return w;
}

// Copies the chosen silhouette vertices into the contour slots of the record.
void FillContourSlots(PoseFittingModel& record, const std::vector<int32_t>& ids) {
    const PoseModelData& model = GetPoseModelData();
    const Eigen::Index v = model.silhouette_mean.size() / 3;
    for (size_t k = 0; k < ids.size(); ++k) {
        for (int axis = 0; axis < 3; ++axis) {
            // Model and record both store all x, then all y, then all z, but with different
            // lengths per axis. The y of vertex 5 is at V + 5 in the silhouette and goes to row n
            // + base + k here.
            const Eigen::Index row = axis * kPoseContourSlots + kPoseBaseLandmarks + static_cast<Eigen::Index>(k);
            record.point_mean[row] = model.silhouette_mean[axis * v + ids[k]];
            record.point_basis.row(row) = model.silhouette_basis.row(axis * v + ids[k]);
        }
    }
}

// Index of the smallest entry, the lowest on ties.
Eigen::Index Nearest(const Eigen::VectorXf& distances) {
    // Needs at least one entry; MatchContourLandmarks returns early when there are no candidates.
    Eigen::Index best = 0;
    for (Eigen::Index j = 1; j < distances.size(); ++j) {
        if (distances[j] < distances[best]) {
            best = j;
        }
    }
    return best;
}

}  // namespace

// The pose vector is read as scale at 0, rotation vector at 1 to 3 and image translation at 4 and
// 5. Every contour line must hold at least one vertex, since its first one is the starting choice.
void FindSilhouetteVertices(const Eigen::MatrixXf& vertices, const Eigen::VectorXf& pose, std::vector<int32_t>& ids,
                            bool with_positions, Eigen::MatrixXf& positions) {
    const PoseModelData& model = GetPoseModelData();
    ids.clear();
    const Eigen::Matrix3f r = RotationVectorToMatrix(pose.segment<3>(1));
    // Vertices are rows, so the rotation is applied from the right as its transpose.
    const Eigen::MatrixXf rotated = vertices * r.transpose();
    const int lines = static_cast<int>(model.contour_lines.size());
    const int half = lines / 2;
    for (int i = 0; i < lines; ++i) {
        const std::vector<int32_t>& line = model.contour_lines[i];
        const float b = static_cast<float>(i - half);
        int32_t chosen = line[0];
        if (std::fabs(b - 0.5f) >= 2.0f) {
            const bool smallest = i < half;
            for (int32_t id : line) {
                const float x = rotated(id, 0);
                if (smallest ? x < rotated(chosen, 0) : x > rotated(chosen, 0)) {
                    chosen = id;
                }
            }
        } else {
            for (int32_t id : line) {
                if (rotated(id, 1) > rotated(chosen, 1)) {
                    chosen = id;
                }
            }
            // For b = 0 the product is 0, so that line gives its first vertex at any turn. With
            // pose[2] = 0.1, b = 2 gives 0.2 and also takes the first vertex, while b = -1 gives
            // -0.1 and keeps the one with the largest y.
            if (b * pose[2] > kFrontalTurn) {
                chosen = line[0];
            }
        }
        ids.push_back(chosen);
    }
    if (with_positions) {
        positions.resize(lines, 2);
        for (int i = 0; i < lines; ++i) {
            positions(i, 0) = pose[0] * rotated(ids[i], 0) + pose[4];
            positions(i, 1) = pose[0] * rotated(ids[i], 1) + pose[5];
        }
    }
}

void MatchContourLandmarks(const Eigen::MatrixXf& vertices, const Eigen::VectorXf& pose,
                           const Eigen::MatrixXf& contour_landmarks, std::vector<std::vector<int32_t>>& matches,
                           bool take_second) {
    if (contour_landmarks.cols() != 2) {
        std::printf("Invalid contourlandmarks\n");
        return;
    }
    std::vector<int32_t> candidates;
    Eigen::MatrixXf positions;
    FindSilhouetteVertices(vertices, pose, candidates, true, positions);
    if (candidates.empty()) {
        return;  // a model without contour lines matches nothing
    }
    // Entries are appended below, so matches should come in empty: older entries would stay in
    // front and be read as the nearest.
    matches.resize(contour_landmarks.rows());
    for (Eigen::Index i = 0; i < contour_landmarks.rows(); ++i) {
        Eigen::VectorXf distances = (positions.rowwise() - contour_landmarks.row(i)).rowwise().norm();
        const Eigen::Index first = Nearest(distances);
        matches[i].push_back(candidates[first]);
        if (take_second) {
            distances[first] = kFarAway;
            matches[i].push_back(candidates[Nearest(distances)]);
        }
    }
}

// Three fit steps with a new match after the first two. On a first call step one uses the base
// landmarks alone and the other two add the contour; with a kept match all three use it.
void FitShapeWithContour(PoseFittingModel& record, Eigen::VectorXf& pose_out, Eigen::VectorXf& coefficients_out,
                         const std::vector<cv::Point2f>& landmarks) {
    const PoseModelData& model = GetPoseModelData();
    Eigen::VectorXf target;
    if (GatherLandmarks(landmarks, target, true) != 0) {
        return;
    }
    constexpr int n = kPoseContourSlots;
    Eigen::MatrixXf contour_landmarks(kPoseContourLandmarks, 2);
    contour_landmarks.col(0) = target.segment(kPoseBaseLandmarks, kPoseContourLandmarks);
    contour_landmarks.col(1) = target.segment(n + kPoseBaseLandmarks, kPoseContourLandmarks);
    Eigen::VectorXf base_target(2 * kPoseBaseLandmarks);
    base_target << target.head(kPoseBaseLandmarks), target.segment(n, kPoseBaseLandmarks);

    // Whether a match is stored decides the kind of call for the whole loop, even after the first
    // renewal has filled the record.
    std::vector<int32_t> ids = record.contour_vertex_ids;
    const bool first_call = ids.empty();
    // Each call starts from half of the previous coefficients, which draws the shape towards the
    // mean. It comes after the landmark check so that a refused input does not shrink them.
    record.coefficients *= 0.5f;
    std::vector<int32_t> snapshot(kPoseContourLandmarks, 0);
    if (first_call) {
        StartPoseFromBox(target, kPoseBaseLandmarks, record.pose);
    } else {
        for (int i = 0; i < kPoseContourLandmarks && i < static_cast<int>(ids.size()); ++i) {
            snapshot[i] = ids[i];
        }
    }
    SetPriorWeights(record);

    const Eigen::VectorXf base_weights = Eigen::VectorXf::Ones(2 * kPoseBaseLandmarks);
    const Eigen::Index v = model.silhouette_mean.size() / 3;
    for (int iteration = 0; iteration < kIterations; ++iteration) {
        // Any other size, such as the empty match of a model without contour lines, falls back to
        // the base landmarks.
        if (ids.size() == static_cast<size_t>(2 * kPoseContourLandmarks)) {
            FillContourSlots(record, ids);
            RunFitStep(target, record.point_mean, record.point_basis, ContourWeights(iteration == 0),
                       record.prior_weights, record.coefficients, record.pose);
        } else {
            RunFitStep(base_target, model.landmark_mean, model.landmark_basis, base_weights, record.prior_weights,
                       record.coefficients, record.pose);
        }
        // No renewal after the last step, so the stored match and the contour rows of the point
        // model belong to the same vertices.
        if (iteration >= kMatchRenewals) {
            continue;
        }
        const Eigen::VectorXf silhouette = model.silhouette_mean + model.silhouette_basis * record.coefficients;
        // Eigen matrices are column-major by default, so the stacked x, y and z blocks become the
        // three columns without reordering.
        const Eigen::MatrixXf vertices = Eigen::Map<const Eigen::MatrixXf>(silhouette.data(), v, 3);
        std::vector<std::vector<int32_t>> matches;
        MatchContourLandmarks(vertices, record.pose, contour_landmarks, matches, first_call);
        const size_t count = matches.size();
        record.contour_vertex_ids.assign(2 * count, 0);
        for (size_t i = 0; i < count; ++i) {
            record.contour_vertex_ids[i] = matches[i][0];
            // The snapshot is the same in both renewals: the second half ties the fit to the match
            // of the previous call, which damps jumps between frames.
            record.contour_vertex_ids[count + i] = first_call ? matches[i][1] : snapshot[i];
        }
        ids = record.contour_vertex_ids;
    }
    pose_out = record.pose;
    coefficients_out = record.coefficients;
}
