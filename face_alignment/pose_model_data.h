#ifndef FACE_ALIGNMENT_POSE_MODEL_DATA_H_
#define FACE_ALIGNMENT_POSE_MODEL_DATA_H_

#include <cstdint>
#include <memory>
#include <vector>

#include <Eigen/Core>
#include <opencv2/core/types.hpp>

// The pose fitter's 3D morphable face model and its working records. Point
// models are vectors of 3n floats in blocks (all x, then all y, then all z);
// a basis has one column per shape coefficient (K columns).

// Point counts of the pose fitter's landmark lists.
constexpr int kPoseLandmarks = 82;
constexpr int kPoseBaseLandmarks = 60;
constexpr int kPoseContourLandmarks = 18;
// Base list plus the contour landmarks twice.
constexpr int kPoseContourSlots = kPoseBaseLandmarks + 2 * kPoseContourLandmarks;
// The estimate keeps coefficients 6 to 15 and returns 1000 mesh vertices.
constexpr int kPoseMinCoefficients = 16;
constexpr int kPoseMinMeshVertices = 1000;

struct PoseModelData;

// Working record of one fit: the silhouette vertices the contour fit chose,
// the 96-slot point model (slots 0-59 the landmark model, 60-95 the chosen
// silhouette vertices), and the fit's pose [s, w1, w2, w3, tx, ty],
// coefficients and regularisation weights.
struct PoseFittingModel {
    // Zero pose and coefficients, slots 0-59 copied from the model's landmark
    // model, the contour slots 0; K is the length of the model's shape_sigma.
    explicit PoseFittingModel(const PoseModelData& model);

    std::vector<int32_t> contour_vertex_ids;
    Eigen::VectorXf point_mean;     // 288
    Eigen::MatrixXf point_basis;    // 288 x K
    Eigen::VectorXf pose;           // 6
    Eigen::VectorXf coefficients;   // K
    Eigen::VectorXf prior_weights;  // 6 + K, the first six 0
};

// The process-wide pose model. Empty and not loaded until LoadPoseModel.
struct PoseModelData {
    Eigen::VectorXf mesh_mean;         // 3N
    Eigen::MatrixXf mesh_basis;        // 3N x K
    Eigen::VectorXf shape_sigma;       // K, standard deviation per coefficient
    Eigen::VectorXf landmark_mean;     // 180: the 60 base landmarks
    Eigen::MatrixXf landmark_basis;    // 180 x K
    Eigen::VectorXf silhouette_mean;   // 3V: the vertices contour lines index
    Eigen::MatrixXf silhouette_basis;  // 3V x K
    // Candidate silhouette vertices per contour line: first half of the lines
    // on the side of smallest x, second half on the side of largest x, the
    // middle lines L/2 - 1 to L/2 + 2 searched for the largest y, each line's
    // first vertex its near-frontal choice.
    std::vector<std::vector<int32_t>> contour_lines;
    float landmark_box_width = 0.0f;  // model units, start scale of a fit
    float landmark_box_height = 0.0f;
    // Fitting record reused across estimations when asked; may be null.
    std::unique_ptr<PoseFittingModel> shared_fitting_model;
    bool loaded = false;
};

// The one process-wide instance. Touched only under the face alignment
// interface lock; the fits modify its shared fitting record.
PoseModelData& GetPoseModelData();

// Checks a filled model and, when it holds, makes it the process-wide model
// with `loaded` set: 0. Requirements: K = length of shape_sigma >= 16, every
// sigma finite and > 0; mesh of 3N rows with N >= 1000; 180 landmark rows;
// silhouette of 3V rows, V >= 1; every basis K columns and as many rows as its
// mean; at least one contour line, none empty, every index in [0, V); box
// width and height finite and > 0; a supplied shared record sized for K with
// 0 or 36 contour ids below V. Otherwise -1 with an error line naming the
// first fault, and the process-wide model unchanged.
int LoadPoseModel(PoseModelData model);

// Destroys the process-wide shared fitting record, if any.
void ReleasePoseModel();

// The base list (landmarks 0-33, 35-41, 43-59, 60, 70) and, with_contour, the
// 18 contour landmarks 61-69, 71-79 twice, of an 82-point layout: x values in
// list order, then y values (120 or 192 floats). -1 with out untouched when
// points does not hold 82 points.
int GatherLandmarks(const std::vector<cv::Point2f>& points, Eigen::VectorXf& out, bool with_contour);

// Weak-perspective image positions of S = mean + basis c under the pose
// [s, w1, w2, w3, tx, ty]: u of all points, then v. -1 with out untouched when
// the coefficient count differs from the basis columns, the basis rows from
// the mean's, the mean is not 3n long or the pose is not 6 long.
int ProjectLandmarks(const Eigen::VectorXf& mean, const Eigen::MatrixXf& basis, const Eigen::VectorXf& coefficients,
                     const Eigen::VectorXf& pose, Eigen::VectorXf& out);

// The process-wide model's mesh for the coefficients as an N x 3 matrix (row
// k the vertex k). -1 with out untouched when the coefficient count differs
// from the mesh basis columns.
int EvaluateMesh(const Eigen::VectorXf& coefficients, Eigen::MatrixXf& out);

#endif  // FACE_ALIGNMENT_POSE_MODEL_DATA_H_
