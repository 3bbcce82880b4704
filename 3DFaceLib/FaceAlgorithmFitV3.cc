/*
 * Fits the V3 face model to one frame of landmarks and leaves pose, identity, expression weights,
 * confidence and mesh on the object. The single public method drives everything, and the local
 * helpers supply landmark weights, ridges, confidence and calibration. Two rounds of contour, pose
 * and shape feed one another; the joint coefficients are then spread over the full column list,
 * from which the final weights and blinks are worked out. Caller overrides go in after the fits,
 * and FinishFrame closes the frame by smoothing the weights and writing the outputs.
 */
#include <algorithm>
#include <cmath>

#include "3DFaceLib/CameraMatrix.h"
#include "3DFaceLib/FaceAlgorithm.h"
#include "3DFaceLib/FaceAlgorithmFrame.h"
#include "3DFaceLib/FittingFace.h"
#include "3DFaceLib/VQFace3DPointsStable.h"

// The landmark-only V3 fit of one face and frame: five-point alignment, a
// weak then full perspective pose, the occluding contour, a joint ridge fit
// of identity and enabled expression components, fit confidence,
// calibration, the level-dependent expression weights and the eye blinks.

using namespace VQFace3DFrame;

namespace {

// Positions in fixed_landmark_ids of the weak-perspective start: brows,
// eye corners, nose bridge and base, upper lip.
const std::vector<int> kWeakPositions = {1, 10, 20, 23, 26, 29, 11, 13, 15, 17, 19, 33, 37, 39};
// 66-point positions of the full-perspective pose.
const std::vector<int> kFullPositions = {2,  4,  6,  8,  10, 12, 14, 17, 19, 21, 22, 24, 26, 36, 39, 40, 41,
                                         42, 45, 46, 47, 27, 30, 31, 33, 35, 48, 49, 50, 51, 52, 53, 54};
// Expression components fitted with the strong ridge at level 2: brows, jaw
// side, mouth side, frown and roll.
constexpr int kStiffComponents[] = {8, 9, 14, 15, 20, 22, 25, 26, 33, 34, 35, 36};
// The jaw contour is trusted less than the inner face.
constexpr float kContourWeight = 0.1f;
// Serves both as a column ridge in the shape fits and as the ridge handed to the two blink fits.
constexpr float kBlinkRidge = 5.f;

// Eleven jaw positions are weakened, but 5 to 10 around the chin keep full weight and still anchor
// the lower face.
std::vector<float> LandmarkWeights66() {
    std::vector<float> w(kLandmarks66, 1.f);
    for (int p = 0; p <= 4; ++p) w[size_t(p)] = kContourWeight;
    for (int p = 11; p <= 16; ++p) w[size_t(p)] = kContourWeight;
    return w;
}

// Falls with expression strength, mouth opening and head turn; 1 for a
// frontal neutral face.
float FitConfidence(const std::vector<float>& full, const std::vector<float>& g) {
    // Columns up to 30 are indexed without a check, so full must hold at least 31 entries.
    std::vector<float> e = full;
    for (int k : {14, 15, 16, 17, 18, 21}) e[size_t(k)] = 0.f;
    for (int k : {27, 28, 29, 30}) e[size_t(k)] *= 0.6f;
    e[0] = std::max(e[0], 0.f);
    e[1] = std::max(e[1], 0.f);
    double sum = 0.0;
    for (float v : e) sum += double(v) * double(v);
    const float n = float(std::sqrt(sum));
    // Weights with a norm up to 0.16 cost nothing. Column 27 alone at 1 counts as 0.6, giving q1 =
    // 0.44 / 0.84, about 0.52, and so a confidence of about 0.48 on a frontal face.
    const float q1 = std::min(std::max(n - 0.16f, 0.f) / 0.84f, 1.f);
    // Taken from full because e[21] is already 0. An opening of 0.05 gives 0.25 and caps the
    // confidence at 0.75; from 0.2 up the confidence is 0.
    const float q2 = std::min(std::max(full[21], 0.f) / 0.2f, 1.f);
    const float tp = std::min(std::max(std::fabs(g[0]) - 10.f, 0.f) / 15.f, 1.f);
    const float ty = std::min(std::max(std::fabs(g[1]) - 10.f, 0.f) / 15.f, 1.f);
    return std::min(std::min(1.f - q1, 1.f - q2), (1.f - tp) * (1.f - ty));
}

// Keeps the identity and expression that the level-2 refit treats as its zero point. It must run
// after the joint fit has filled identity_coefficient_list and before the references are composed.
void Calibrate(FaceAlgorithm& fa, const std::vector<float>& full) {
    if (fa.reference_identity_coefficients.size() != fa.identity_coefficient_list.size())
        fa.reference_identity_coefficients = fa.identity_coefficient_list;
    if (fa.reference_expression_weights.size() != full.size()) fa.reference_expression_weights = full;
    if (fa.calibrate_requested) {
        fa.reference_identity_coefficients = fa.identity_coefficient_list;
        fa.reference_expression_weights = full;
        fa.calibration_weight = 1.f;
        fa.calibrate_requested = false;
    } else if (fa.calibration_weight < 0.5f) {
        // Without a firm calibration the references simply track the current frame.
        fa.reference_identity_coefficients = fa.identity_coefficient_list;
        fa.reference_expression_weights = full;
    }
}

// Ridge weights of the level-2 refit, one per masked column.
std::vector<float> RefitRidge(int columns, double a) {
    std::vector<float> mu(size_t(columns), float(10.0 * a + 50.0));
    // The bound check lets a basis with fewer columns than the highest listed component pass
    // without writing beyond mu.
    for (int k : kStiffComponents)
        if (k < columns) mu[size_t(k)] = float(10.0 * a + 200.0);
    for (int k = 0; k < 2 && k < columns; ++k) mu[size_t(k)] = kBlinkRidge;
    return mu;
}

}  // namespace

bool FaceAlgorithm::returnPoseProfileWithPerspective_V3(const std::vector<cv::Point2f>& points, int width, int height,
                                                        float fov, float* pose_out, cv::Mat& model_matrix,
                                                        FaceAlgoMeshType mesh_type,
                                                        const VQFace3DWeightOverrides& overrides) {
    const std::vector<cv::Point2f> p68 = ConvertFacePts68(points);
    // Nothing has reached the stabiliser or the fit state yet, so a wrong landmark count leaves
    // both as they were.
    if (p68.size() != size_t(kLandmarks68)) return false;
    external_weights = !overrides.empty();
    Frame frame;
    frame.jitter = points_stable->inputFacePoints(p68, frame.stable68);
    if (!AlignFrame(frame)) return false;

    // Clears the weights and puts the mean into current_profile, which the 3D landmarks just below
    // are read from.
    ResetFitState(*this, mean_profile);
    const int identity_columns = normalised_pca_basis_ROI_profile.cols;
    std::vector<float> coeffs(size_t(joint_profile_basis_enabled.cols), 0.f);
    std::vector<float> enabled_fit(enabled_blendshapes.size(), 0.f);

    const std::vector<cv::Point2f> lm2d = Pick(frame.stable68, fixed_landmark_ids);
    const std::vector<cv::Point3f> lm3d = ShapePoints(current_profile, fixed_landmark_order);
    SetCamera(frame, width, height, fov);
    // The stored pose is used only when it exists and the jitter reaches the threshold; otherwise
    // the weak solve supplies the start.
    if (frame.jitter < kJitterForLastPose || points_stable->lastPose.empty())
        frame.g =
            solvePNPWithWeak(Pick(lm3d, kWeakPositions), Pick(lm2d, kWeakPositions), frame.f, frame.cx, frame.cy, 0);
    else
        frame.g = points_stable->lastPose;
    poseParams2TransformMatrix(frame.g, frame.model_matrix);

    // Sizes the list that UpdateContour writes into; a position it does not fill keeps pointing at
    // vertex 0.
    frame.vertices66.assign(kLandmarks66, 0);
    const std::vector<float> weights66 = LandmarkWeights66();
    const bool pose_only = mesh_type <= 0 && expression_level <= 0;
    const int iterations = pose_only ? 1 : 2;
    const cv::Point2f c(frame.cx, frame.cy);

    for (int it = 0; it < iterations; ++it) {
        UpdateContour(*this, frame);
        // Must follow UpdateContour: the 3D points are read through the vertices just chosen, so
        // that they pair with image66.
        const std::vector<cv::Point3f> pts3 = ShapePoints(current_profile, frame.vertices66);
        solvePNPWithFull(Pick(pts3, kFullPositions), Pick(frame.image66, kFullPositions), frame.K, frame.g);
        poseParams2TransformMatrix(frame.g, frame.model_matrix);
        // Ends the only pass of a pose-only frame before any shape is fitted.
        if (pose_only) continue;
        const double a = TurnExcess(frame.g);
        std::vector<float> lambda(coeffs.size(), float(2.0 * a + 25.0));
        for (size_t k = 0; k < enabled_blendshapes.size(); ++k) {
            // b numbers the model column and selects the ridge, while k is the place in the joint
            // basis, after the identity columns. With a = 3, b = 20 gets 230, b = 0 gets 5 and
            // most others 80.
            const int b = enabled_blendshapes[k];
            double l = 10.0 * a + 50.0;
            if (b == 0 || b == 1) l = kBlinkRidge;
            if (b == 20 || b == 22) l = 10.0 * a + 200.0;
            lambda[size_t(identity_columns) + k] = float(l);
        }
        fitShapeWithPerspective_weight(mean_profile, joint_profile_basis_enabled, frame.aligned66, frame.vertices66,
                                       frame.S, frame.model_matrix, frame.f, c, weights66, coeffs, lambda);
        // The next pass solves its pose against this fitted shape instead of the mean.
        current_profile = Compose(mean_profile, joint_profile_basis_enabled, coeffs);
        identity_coefficient_list.assign(coeffs.begin(), coeffs.begin() + identity_columns);
        enabled_fit.assign(coeffs.begin() + identity_columns, coeffs.end());
    }

    std::vector<float> full(expression_weights.size(), 0.f);
    if (!pose_only) {
        // Columns that are not enabled stay 0, and an enabled index beyond the weight list throws.
        for (size_t k = 0; k < enabled_blendshapes.size(); ++k)
            full.at(size_t(enabled_blendshapes[k])) = enabled_fit[k];
        fit_confidence = FitConfidence(full, frame.g);
        Calibrate(*this, full);
        cv::Mat neutral;
        if (expression_level >= 2) {
            // The references are scaled in a copy, since scaling the stored ones would shrink them
            // again on each frame.
            std::vector<float> reference = reference_expression_weights;
            for (float& v : reference) v *= calibration_weight;
            neutral = Compose(Compose(mean_profile, normalised_pca_basis_ROI_profile, reference_identity_coefficients),
                              blenshape_profile_masked, reference);
            fitShapeWithPerspective_weight(neutral, blenshape_profile_masked, frame.aligned66, frame.vertices66,
                                           frame.S, frame.model_matrix, frame.f, c, weights66, expression_weights,
                                           RefitRidge(blenshape_profile_masked.cols, TurnExcess(frame.g)));
        } else {
            neutral = Compose(mean_profile, normalised_pca_basis_ROI_profile, identity_coefficient_list);
            // Below level 2 no refit is made, so the joint result is final except for blinks and
            // overrides.
            expression_weights = full;
        }
        fitEyeblinkWithPerspective_weight_V3(neutral, blenshape_Mat_profile, frame.aligned66, frame.vertices66, frame.S,
                                             frame.model_matrix, frame.f, c, {}, expression_weights, kBlinkRidge, false,
                                             0.f, 0.f);
        // These come from the first blink fit, made against the neutral shape, and go into the
        // second, made against the fully fitted one. Swapping the calls would pass on values from
        // before that fit.
        const float e0 = expression_weights[0], e1 = expression_weights[1];
        fitEyeblinkWithPerspective_weight_V3(current_profile, blenshape_Mat_profile, frame.aligned66, frame.vertices66,
                                             frame.S, frame.model_matrix, frame.f, c, {}, full, kBlinkRidge, true, e0,
                                             e1);
    }
    // Applied last so that no fit can overwrite a caller's value; slots without a column are
    // skipped.
    for (const auto& entry : overrides) {
        const auto column = slot_to_column.find(entry.first);
        if (column != slot_to_column.end()) expression_weights.at(size_t(column->second)) = entry.second;
    }

    if (mesh_type == FaceAlgoMeshIdentityExpression) {
        std::vector<float> selected;
        // Uses full, not expression_weights, so neither overrides nor the level-2 refit show in
        // this mesh.
        for (int b : enabled_blendshapes) selected.push_back(full[size_t(b)]);
        current_mesh =
            Compose(Compose(mean, normalise_pca_basis, identity_coefficient_list), blendshape_selected, selected);
    } else if (mesh_type == FaceAlgoMeshRetargeted) {
        current_mesh = Compose(mean, blendshape_basis, getRetargetedExpressionWeights_V3());
    } else {
        current_mesh = mean.clone();
    }
    FinishFrame(*this, frame, pose_out, model_matrix, height);
    return true;
}
