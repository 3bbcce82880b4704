/*
 * Fits pose and identity to one frame of landmarks while the expression stays as given. Both
 * public entry points call FitDeepFrame and differ only in a flag, which chooses how slots map to
 * columns and which eye-blink rule finishes the frame. FitDeepFrame stabilises the points, builds
 * a base face from the overrides, picks a starting pose, then alternates pose and shape fitting
 * before FinishFrame. Results and working state live in the FaceAlgorithm object, so calls on one
 * object must not overlap.
 */
#include <algorithm>

#include "3DFaceLib/CameraMatrix.h"
#include "3DFaceLib/FaceAlgorithm.h"
#include "3DFaceLib/FaceAlgorithmFrame.h"
#include "3DFaceLib/FittingFace.h"
#include "3DFaceLib/VQFace3DPointsStable.h"

// The network-assisted fit of both model generations: the expression comes
// from the overrides (the expression network's weights); pose and identity
// are fitted on top of the face that expression makes, with per-axis
// landmark weights. A V1 model's columns are the blend-shape slots
// themselves.

using namespace VQFace3DFrame;

namespace {

// 68-point landmarks of the shape fit with their (x, y) residual weights:
// the jaw counts horizontally only, the lids and lips half.
struct DeepFitLandmark {
    int landmark;
    float x_weight;
    float y_weight;
};
constexpr DeepFitLandmark kDeepFitLandmarks[] = {
    {0, 0.5f, 0.1f},  {1, 0.5f, 0.1f},  {2, 1.f, 0.1f},   {3, 1.f, 0.1f},   {4, 1.f, 0.1f},   {5, 0.5f, 0.1f},
    {6, 0.5f, 0.1f},  {7, 0.5f, 0.1f},  {8, 0.5f, 0.1f},  {9, 0.5f, 0.1f},  {10, 0.5f, 0.1f}, {11, 1.f, 0.1f},
    {12, 1.f, 0.1f},  {13, 1.f, 0.1f},  {14, 0.5f, 0.1f}, {15, 0.5f, 0.1f}, {17, 1.f, 1.f},   {19, 1.f, 1.f},
    {21, 0.5f, 0.5f}, {22, 0.5f, 0.5f}, {24, 1.f, 1.f},   {26, 1.f, 1.f},   {27, 1.f, 1.f},   {29, 1.f, 1.f},
    {30, 1.f, 1.f},   {33, 1.f, 1.f},   {36, 1.f, 1.f},   {37, 0.5f, 0.5f}, {38, 0.5f, 0.5f}, {39, 1.f, 1.f},
    {40, 0.5f, 0.5f}, {41, 0.5f, 0.5f}, {42, 1.f, 1.f},   {43, 0.5f, 0.5f}, {44, 0.5f, 0.5f}, {45, 1.f, 1.f},
    {46, 0.5f, 0.5f}, {47, 0.5f, 0.5f}, {49, 0.5f, 0.5f}, {50, 0.5f, 0.5f}, {51, 0.5f, 0.5f}, {52, 0.5f, 0.5f},
    {53, 0.5f, 0.5f},
};
// Rigid landmarks of both pose solvers: jaw sides, brows, eye corners, nose.
constexpr int kDeepPoseLandmarks[] = {2, 3, 13, 14, 17, 19, 24, 26, 36, 39, 42, 45, 27, 29, 33};

// Expression weights ← 0, then each override whose slot has a column.
void WriteOverrides(FaceAlgorithm& fa, const VQFace3DWeightOverrides& overrides, bool v1) {
    // Clearing first means a slot left out of the overrides gets weight 0 and not its old value.
    // The vector must already have its final size, because fill does not resize it.
    std::fill(fa.expression_weights.begin(), fa.expression_weights.end(), 0.f);
    for (const auto& entry : overrides) {
        int column = entry.first;
        if (!v1) {
            const auto found = fa.slot_to_column.find(entry.first);
            // An unmapped slot becomes -1 and is skipped below, as is a V1 slot past the last
            // column, so an override without a column is dropped silently.
            column = found == fa.slot_to_column.end() ? -1 : found->second;
        }
        if (column >= 0 && size_t(column) < fa.expression_weights.size())
            fa.expression_weights[size_t(column)] = entry.second;
    }
}

// Declared ahead of its body so that the two entry points can call it. Both unnamed namespaces are
// the same one within a source file, so this and the later definition are one function.
bool FitDeepFrame(FaceAlgorithm& fa, const std::vector<cv::Point2f>& points, int width, int height, float fov,
                  float* pose_out, cv::Mat& model_matrix, const VQFace3DWeightOverrides& overrides,
                  FaceAlgoMeshType mesh_type, bool v1);

}  // namespace

void FaceAlgorithm::CombineIndexForDeep(std::vector<int>& fitting_landmarks, std::vector<int>& pose_landmarks,
                                        std::vector<std::pair<float, float>>& residual_weights) {
    fitting_landmarks.clear();
    residual_weights.clear();
    for (const DeepFitLandmark& l : kDeepFitLandmarks) {
        // Landmarks and weights are parallel lists: entry k of one belongs to entry k of the
        // other, so both must be filled in the same pass.
        fitting_landmarks.push_back(l.landmark);
        residual_weights.emplace_back(l.x_weight, l.y_weight);
    }
    // These numbers pick from the 68-point lists for the starting pose and from the 66-point lists
    // inside the loop, so an added landmark must have the same index in both.
    pose_landmarks.assign(std::begin(kDeepPoseLandmarks), std::end(kDeepPoseLandmarks));
}

void FaceAlgorithm::ReFittingExpression(const cv::Mat&, const cv::Mat&, const std::vector<float>&,
                                        std::vector<float>&) {}

bool FaceAlgorithm::returnPoseProfileWithPerspective_Deep_V3(const std::vector<cv::Point2f>& points, int width,
                                                             int height, float fov, float* pose_out,
                                                             cv::Mat& model_matrix,
                                                             const VQFace3DWeightOverrides& overrides,
                                                             FaceAlgoMeshType mesh_type) {
    return FitDeepFrame(*this, points, width, height, fov, pose_out, model_matrix, overrides, mesh_type, false);
}

bool FaceAlgorithm::returnPoseProfileWithPerspective_Deep(const std::vector<cv::Point2f>& points, int width, int height,
                                                          float fov, float* pose_out, cv::Mat& model_matrix,
                                                          const VQFace3DWeightOverrides& overrides,
                                                          FaceAlgoMeshType mesh_type) {
    return FitDeepFrame(*this, points, width, height, fov, pose_out, model_matrix, overrides, mesh_type, true);
}

namespace {

bool FitDeepFrame(FaceAlgorithm& fa, const std::vector<cv::Point2f>& points, int width, int height, float fov,
                  float* pose_out, cv::Mat& model_matrix, const VQFace3DWeightOverrides& overrides,
                  FaceAlgoMeshType mesh_type, bool v1) {
    const std::vector<cv::Point2f> p68 = fa.ConvertFacePts68(points);
    // Points that do not convert to 68 landmarks are refused before the stabiliser receives them.
    if (p68.size() != size_t(kLandmarks68)) return false;
    Frame frame;
    frame.jitter = fa.points_stable->inputFacePoints(p68, frame.stable68);

    // Starting from zeros keeps one face's weights out of the next face's
    // base shape.
    fa.expression_weights.assign(size_t(fa.blenshape_profile_full.cols), 0.f);
    WriteOverrides(fa, overrides, v1);
    // The expression goes into the base before any fitting, so the coefficients solved below
    // account only for what the joint basis adds to it.
    const cv::Mat base = Compose(fa.mean_profile, fa.blenshape_profile_full, fa.expression_weights);
    // A failure here returns after the stabiliser has taken the points and the weights have been
    // replaced, so false does not mean the object is unchanged.
    if (!AlignFrame(frame)) return false;
    ResetFitState(fa, base);

    std::vector<int> fitting, pose_landmarks;
    std::vector<std::pair<float, float>> residual_weights;
    fa.CombineIndexForDeep(fitting, pose_landmarks, residual_weights);
    // The first 68 vertices of the profile are used as the landmarks themselves, vertex v for
    // landmark v.
    std::vector<int> first68(kLandmarks68);
    for (int v = 0; v < kLandmarks68; ++v) first68[size_t(v)] = v;
    const std::vector<cv::Point3f> model68 = ShapePoints(fa.current_profile, first68);

    SetCamera(frame, width, height, fov);
    // A new starting pose is solved when jitter is under the threshold, or when there is no last
    // pose to reuse. Otherwise the last pose serves as the start, and the loop still refines it.
    if (frame.jitter < kJitterForLastPose || fa.points_stable->lastPose.empty())
        frame.g = solvePNPWithWeak(Pick(model68, pose_landmarks), Pick(frame.stable68, pose_landmarks), frame.f,
                                   frame.cx, frame.cy, 0);
    else
        frame.g = fa.points_stable->lastPose;
    poseParams2TransformMatrix(frame.g, frame.model_matrix);

    frame.vertices66.assign(kLandmarks66, 0);
    // A single pass is used only when both the mesh type and the expression level are 0 or less;
    // mesh type 0 with level 1 gives two.
    const int iterations = mesh_type <= 0 && fa.expression_level <= 0 ? 1 : 2;
    const int identity_columns = fa.normalised_pca_basis_ROI_profile.cols;
    const std::vector<cv::Point2f> fitting_points = Pick(frame.aligned66, fitting);
    const cv::Point2f c(frame.cx, frame.cy);
    std::vector<float> coeffs(size_t(fa.joint_profile_basis.cols), 0.f);
    for (int it = 0; it < iterations; ++it) {
        // The contour step runs again in each pass because the previous one changed both pose and
        // profile, and the 3D points below are read through vertices66.
        UpdateContour(fa, frame);
        const std::vector<cv::Point3f> pts3 = ShapePoints(fa.current_profile, frame.vertices66);
        // The pose is solved against image66, while the shape fit below uses the aligned points
        // together with frame.S. The matrix has to be rebuilt from frame.g before that fit, or the
        // shape would be solved for the older pose.
        solvePNPWithFull(Pick(pts3, pose_landmarks), Pick(frame.image66, pose_landmarks), frame.K, frame.g);
        poseParams2TransformMatrix(frame.g, frame.model_matrix);
        // Every coefficient gets the same regularisation, growing with the turn excess: 0 gives 50
        // and 2 gives 70.
        const std::vector<float> lambda(coeffs.size(), float(10.0 * TurnExcess(frame.g) + 50.0));
        fitShapeWithPerspective_weight(base, fa.joint_profile_basis, fitting_points, fitting, frame.S,
                                       frame.model_matrix, frame.f, c, residual_weights, coeffs, lambda);
        // Composed from base and not from the previous profile, so the coefficients are totals and
        // a second pass does not add its shape on top of the first.
        fa.current_profile = Compose(base, fa.joint_profile_basis, coeffs);
        // The identity coefficients are the leading ones of the joint list. The min keeps the
        // range inside it if the identity basis has more columns.
        fa.identity_coefficient_list.assign(coeffs.begin(),
                                            coeffs.begin() + std::min<size_t>(coeffs.size(), size_t(identity_columns)));
    }

    // Written once more so that FinishFrame starts from the overrides' own values, whatever the
    // steps in between did to the weights.
    WriteOverrides(fa, overrides, v1);
    // Plain assignment would share the buffer with fa.mean, and later writes to the mesh would
    // then alter the model's mean shape.
    fa.current_mesh = fa.mean.clone();
    FinishFrame(fa, frame, pose_out, model_matrix, height, v1 ? EyeBlinkRule::V1Aligned : EyeBlinkRule::V3Aligned);
    return true;
}

}  // namespace
