/*
 * Turns one frame of 2D landmarks into a head pose, identity and expression weights and a mesh,
 * all stored on the FaceAlgorithm object. Both public fit methods forward to FitLandmarkFrame and
 * differ in the v1 flag, which selects column numbering, ridges and blink handling. That function
 * alternates pose and shape solves and then derives the final weights, so each stage depends on
 * what the one before left in fa and in the local Frame. FinishFrame must come last, since it
 * writes the caller's outputs. blendFace and revertProjMatrixAlign stand apart from the fit and
 * work from their arguments, with blendFace also using the mesh offsets.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "3DFaceLib/CameraMatrix.h"
#include "3DFaceLib/FaceAlgorithm.h"
#include "3DFaceLib/FaceAlgorithmFrame.h"
#include "3DFaceLib/FittingFace.h"
#include "3DFaceLib/VQFace3DPointsStable.h"

// The landmark-only fit of one face and frame, for both model generations:
// five-point alignment, a weak then full perspective pose, the occluding
// contour, a joint ridge fit of identity and enabled expression components,
// fit confidence, calibration, the level-dependent expression weights and
// the eye blinks. A V1 model indexes its expression columns by blend-shape
// slot, a V3 model by component; the ridges and the confidence follow.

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
// Far below the 50 or more that other expression columns get, so the lids can follow the landmarks
// closely.
constexpr float kBlinkRidge = 5.f;
// The same roles among the V1 slots.
constexpr int kV1BlinkSlots[] = {22, 42};
// Both slots also appear in kV1StiffSlots, so the joint fit and the level-2 refit hold them
// equally stiffly at 10a + 200.
constexpr int kV1JawSideSlots[] = {17, 35};
constexpr int kV1StiffSlots[] = {8, 10, 17, 23, 27, 31, 32, 35, 39, 40, 41, 44, 46, 51};

bool InList(int value, const int* begin, const int* end) {
    return std::find(begin, end, value) != end;
}
template <size_t N>
bool InList(int value, const int (&list)[N]) {
    return InList(value, list, list + N);
}

// Weights by 66-point position: 0 to 4 and 11 to 16 get the contour weight, while 5 to 10 around
// the chin and everything from 17 up keep 1.
std::vector<float> LandmarkWeights66() {
    std::vector<float> w(kLandmarks66, 1.f);
    for (int p = 0; p <= 4; ++p) w[size_t(p)] = kContourWeight;
    for (int p = 11; p <= 16; ++p) w[size_t(p)] = kContourWeight;
    return w;
}

// Falls with expression strength, mouth opening and head turn; 1 for a
// frontal neutral face.
float FitConfidence(const std::vector<float>& full, const std::vector<float>& g, bool v1) {
    // A copy is needed because the jaw opening is zeroed in e below, yet its raw value is still
    // read from full for q2.
    std::vector<float> e = full;
    // Brows and jaw opening are left out, smiles and presses count less; the
    // V3 blinks count only as closures.
    const int jaw_open = v1 ? 19 : 21;
    if (v1) {
        // The V1 branch throws if there are fewer than 41 slots; the V3 branch indexes without a
        // check and relies on at least 31 columns.
        for (int k : {40, 8, 0, 13, 18, 19}) e.at(size_t(k)) = 0.f;
        for (int k : {1, 33, 36, 12}) e.at(size_t(k)) *= 0.6f;
    } else {
        for (int k : {14, 15, 16, 17, 18, 21}) e[size_t(k)] = 0.f;
        for (int k : {27, 28, 29, 30}) e[size_t(k)] *= 0.6f;
        e[0] = std::max(e[0], 0.f);
        e[1] = std::max(e[1], 0.f);
    }
    double sum = 0.0;
    for (float v : e) sum += double(v) * double(v);
    const float n = float(std::sqrt(sum));
    // Each term is 0 up to its threshold and grows linearly to 1. A norm of 0.58 gives q1 = 0.42 /
    // 0.84 = 0.5, and a jaw opening of 0.1 gives q2 = 0.5.
    const float q1 = std::min(std::max(n - 0.16f, 0.f) / 0.84f, 1.f);
    const float q2 = std::min(std::max(full.at(size_t(jaw_open)), 0.f) / 0.2f, 1.f);
    const float tp = std::min(std::max(std::fabs(g[0]) - 10.f, 0.f) / 15.f, 1.f);
    const float ty = std::min(std::max(std::fabs(g[1]) - 10.f, 0.f) / 15.f, 1.f);
    // The worst cue decides, except that the two turns multiply. With g[0] = 16 and g[1] = 13 the
    // turn factor is 0.6 * 0.8 = 0.48, which beats two cues of 0.5 and becomes the result.
    return std::min(std::min(1.f - q1, 1.f - q2), (1.f - tp) * (1.f - ty));
}

void Calibrate(FaceAlgorithm& fa, const std::vector<float>& full) {
    // A size mismatch means the references are unset or belong to another column layout, so they
    // are seeded from this frame before anything composes with them.
    if (fa.reference_identity_coefficients.size() != fa.identity_coefficient_list.size())
        fa.reference_identity_coefficients = fa.identity_coefficient_list;
    if (fa.reference_expression_weights.size() != full.size()) fa.reference_expression_weights = full;
    // A request is served once: it stores this frame, raises the weight to 1 and clears itself.
    // Without a request the references follow each frame while the weight is below 0.5 and stay
    // frozen from 0.5 up.
    if (fa.calibrate_requested) {
        fa.reference_identity_coefficients = fa.identity_coefficient_list;
        fa.reference_expression_weights = full;
        fa.calibration_weight = 1.f;
        fa.calibrate_requested = false;
    } else if (fa.calibration_weight < 0.5f) {
        fa.reference_identity_coefficients = fa.identity_coefficient_list;
        fa.reference_expression_weights = full;
    }
}

// Ridge weights of the level-2 refit, one per masked column.
std::vector<float> RefitRidge(int columns, double a, bool v1) {
    // For a = 2 an ordinary column gets 70, a stiff one 220 and a blink column 5, whatever the
    // turn.
    std::vector<float> mu(size_t(columns), float(10.0 * a + 50.0));
    for (int k = 0; k < columns; ++k) {
        if (v1 ? InList(k, kV1StiffSlots) : InList(k, kStiffComponents)) mu[size_t(k)] = float(10.0 * a + 200.0);
        if (v1 ? InList(k, kV1BlinkSlots) : k < 2) mu[size_t(k)] = kBlinkRidge;
    }
    return mu;
}

// Ridge weight of enabled expression column b in the joint fit.
float JointRidge(int b, double a, bool v1) {
    // b is the model's column or slot number, not the position in enabled_blendshapes. For a = 4
    // the result is 5 for a blink, 240 for a jaw side and 90 otherwise.
    if (v1 ? InList(b, kV1BlinkSlots) : (b == 0 || b == 1)) return kBlinkRidge;
    if (v1 ? InList(b, kV1JawSideSlots) : (b == 20 || b == 22)) return float(10.0 * a + 200.0);
    return float(10.0 * a + 50.0);
}

// mean + basis_a·coeffs_a (+ basis_b·coeffs_b) as a dense column.
cv::Mat BlendColumn(const cv::Mat& mean, const cv::Mat& basis_a, const cv::Mat& basis_b,
                    const std::vector<float>& coeffs_a, const std::vector<float>& coeffs_b) {
    const cv::Mat v = Compose(mean, basis_a, coeffs_a);
    // With no second coefficients basis_b is never read, so the single-basis blendFace may pass an
    // empty matrix.
    return coeffs_b.empty() ? v : Compose(v, basis_b, coeffs_b);
}

// Declared ahead because the public methods call it before its definition; both anonymous
// namespace blocks are the same namespace within this source file, so this is one function.
bool FitLandmarkFrame(FaceAlgorithm& fa, const std::vector<cv::Point2f>& points, int width, int height, float fov,
                      float* pose_out, cv::Mat& model_matrix, FaceAlgoMeshType mesh_type,
                      const VQFace3DWeightOverrides& overrides, bool v1);

}  // namespace

bool FaceAlgorithm::returnPoseProfileWithPerspective_V3(const std::vector<cv::Point2f>& points, int width, int height,
                                                        float fov, float* pose_out, cv::Mat& model_matrix,
                                                        FaceAlgoMeshType mesh_type,
                                                        const VQFace3DWeightOverrides& overrides) {
    return FitLandmarkFrame(*this, points, width, height, fov, pose_out, model_matrix, mesh_type, overrides, false);
}

// The unnamed bool has no effect on the fit.
bool FaceAlgorithm::returnPoseProfileWithPerspective(const std::vector<cv::Point2f>& points, int width, int height,
                                                     float fov, float* pose_out, cv::Mat& model_matrix,
                                                     FaceAlgoMeshType mesh_type, bool,
                                                     const VQFace3DWeightOverrides& overrides) {
    return FitLandmarkFrame(*this, points, width, height, fov, pose_out, model_matrix, mesh_type, overrides, true);
}

// The returned points have offset_y and offset_z subtracted, the same shift FinishFrame gives
// mesh_vertices, so the two can be compared directly.
std::vector<cv::Point3f> FaceAlgorithm::blendFace(cv::Mat& mean_shape, cv::Mat& basis_a, cv::Mat& basis_b,
                                                  std::vector<float>& coeffs_a, std::vector<float>& coeffs_b) {
    const cv::Mat v = BlendColumn(mean_shape, basis_a, basis_b, coeffs_a, coeffs_b);
    std::vector<cv::Point3f> out;
    SetPtsFromMat(v, out);
    for (cv::Point3f& p : out) {
        p.y -= offset_y;
        p.z -= offset_z;
    }
    return out;
}

std::vector<cv::Point3f> FaceAlgorithm::blendFace(cv::Mat& mean_shape, cv::Mat& basis, std::vector<float>& coeffs) {
    cv::Mat none;
    std::vector<float> no_coeffs;
    return blendFace(mean_shape, basis, none, coeffs, no_coeffs);
}

void FaceAlgorithm::revertProjMatrixAlign(float x, float y, const cv::Mat& alignment, const cv::Mat& camera_aligned,
                                          const cv::Mat& camera_image, const cv::Mat& projection, cv::Mat& result) {
    // The type is part of the test because at<float> below reads the raw elements without
    // converting them.
    auto square3 = [](const cv::Mat& m) { return m.rows == 3 && m.cols == 3 && m.type() == CV_32F; };
    if (!square3(alignment) || !square3(camera_aligned) || !square3(camera_image) || projection.rows != 3 ||
        projection.type() != CV_32F)
        throw std::invalid_argument("revertProjMatrixAlign needs 3 x 3 CV_32F matrices and a 3-row projection");
    // Copying a cv::Mat shares its pixels, so without the clone the new principal point would be
    // written into the caller's camera_aligned.
    cv::Mat T = camera_aligned.clone();
    cv::Mat U;
    cv::invert(alignment, U, cv::DECOMP_LU);
    // The principal point becomes (x, y) taken through the inverse alignment. If the alignment
    // scales by 2 and shifts by (10, 20), its inverse scales by 0.5 and shifts by (-5, -10), so
    // (100, 60) becomes (45, 20).
    T.at<float>(0, 2) = U.at<float>(0, 0) * x + U.at<float>(0, 1) * y + U.at<float>(0, 2);
    T.at<float>(1, 2) = U.at<float>(1, 0) * x + U.at<float>(1, 1) * y + U.at<float>(1, 2);
    // The shift has just been absorbed into T, so U keeps only its linear part; leaving it in
    // would count the translation twice.
    U.at<float>(0, 2) = 0.f;
    U.at<float>(1, 2) = 0.f;
    U.at<float>(2, 2) = 1.f;
    cv::Mat image_inverse;
    cv::invert(camera_image, image_inverse, cv::DECOMP_LU);
    result = image_inverse * T * U * projection;
}

namespace {

bool FitLandmarkFrame(FaceAlgorithm& fa, const std::vector<cv::Point2f>& points, int width, int height, float fov,
                      float* pose_out, cv::Mat& model_matrix, FaceAlgoMeshType mesh_type,
                      const VQFace3DWeightOverrides& overrides, bool v1) {
    const std::vector<cv::Point2f> p68 = fa.ConvertFacePts68(points);
    if (p68.size() != size_t(kLandmarks68)) return false;
    // A V1 call leaves external_weights as it found it and only reads it later, before applying
    // overrides for the retargeted mesh.
    if (!v1) fa.external_weights = !overrides.empty();
    Frame frame;
    frame.jitter = fa.points_stable->inputFacePoints(p68, frame.stable68);
    // A failure here leaves pose_out and model_matrix unwritten, but the stabiliser has already
    // taken in this frame's points.
    if (!AlignFrame(frame)) return false;

    ResetFitState(fa, fa.mean_profile);
    const int identity_columns = fa.normalised_pca_basis_ROI_profile.cols;
    // Identity coefficients come first, then one per entry of enabled_blendshapes in the same
    // order. The ridge vector and both splits below rely on the joint basis having exactly that
    // many columns.
    std::vector<float> coeffs(size_t(fa.joint_profile_basis_enabled.cols), 0.f);
    std::vector<float> enabled_fit(fa.enabled_blendshapes.size(), 0.f);

    // The 2D ids and the 3D vertex positions are parallel lists, so one set of positions picks
    // matching pairs from both.
    const std::vector<cv::Point2f> lm2d = Pick(frame.stable68, fa.fixed_landmark_ids);
    const std::vector<cv::Point3f> lm3d = ShapePoints(fa.current_profile, fa.fixed_landmark_order);
    SetCamera(frame, width, height, fov);
    // A frame with jitter at or above the threshold starts from the stored pose; a steadier one,
    // or one with no stored pose, is solved afresh.
    if (frame.jitter < kJitterForLastPose || fa.points_stable->lastPose.empty())
        frame.g =
            solvePNPWithWeak(Pick(lm3d, kWeakPositions), Pick(lm2d, kWeakPositions), frame.f, frame.cx, frame.cy, 0);
    else
        frame.g = fa.points_stable->lastPose;
    // UpdateContour needs a model matrix on the first pass, before the full solve has produced
    // one.
    poseParams2TransformMatrix(frame.g, frame.model_matrix);

    frame.vertices66.assign(kLandmarks66, 0);
    const std::vector<float> weights66 = LandmarkWeights66();
    // With no mesh type and no expression level only the pose is wanted: one pass is run, the
    // profile stays at the mean and the coefficients stay at 0.
    const bool pose_only = mesh_type <= 0 && fa.expression_level <= 0;
    const int iterations = pose_only ? 1 : 2;
    const cv::Point2f c(frame.cx, frame.cy);

    // The contour depends on the pose, the pose on the shape and the shape on both, so a second
    // pass repeats all three with the first pass's results.
    for (int it = 0; it < iterations; ++it) {
        UpdateContour(fa, frame);
        const std::vector<cv::Point3f> pts3 = ShapePoints(fa.current_profile, frame.vertices66);
        solvePNPWithFull(Pick(pts3, kFullPositions), Pick(frame.image66, kFullPositions), frame.K, frame.g);
        poseParams2TransformMatrix(frame.g, frame.model_matrix);
        if (pose_only) continue;
        // If the larger of the two turns is 15, a is 5: identity columns get 35, ordinary
        // expressions 100, jaw sides 250 and blinks 5. A turned head is thus held closer to the
        // mean.
        const double a = TurnExcess(frame.g);
        std::vector<float> lambda(coeffs.size(), float(2.0 * a + 25.0));
        for (size_t k = 0; k < fa.enabled_blendshapes.size(); ++k)
            lambda[size_t(identity_columns) + k] = JointRidge(fa.enabled_blendshapes[k], a, v1);
        // The base is the mean, not current_profile, so the coefficients are totals and must not
        // be added to those of the previous pass.
        fitShapeWithPerspective_weight(fa.mean_profile, fa.joint_profile_basis_enabled, frame.aligned66,
                                       frame.vertices66, frame.S, frame.model_matrix, frame.f, c, weights66, coeffs,
                                       lambda);
        fa.current_profile = Compose(fa.mean_profile, fa.joint_profile_basis_enabled, coeffs);
        fa.identity_coefficient_list.assign(coeffs.begin(), coeffs.begin() + identity_columns);
        enabled_fit.assign(coeffs.begin() + identity_columns, coeffs.end());
    }

    // Scatters the enabled coefficients to their model columns and leaves the others at 0. A
    // pose-only frame keeps it all zero, and also keeps the earlier fit_confidence and references.
    std::vector<float> full(fa.expression_weights.size(), 0.f);
    if (!pose_only) {
        for (size_t k = 0; k < fa.enabled_blendshapes.size(); ++k)
            full.at(size_t(fa.enabled_blendshapes[k])) = enabled_fit[k];
        fa.fit_confidence = FitConfidence(full, frame.g, v1);
        Calibrate(fa, full);
        cv::Mat neutral;
        if (fa.expression_level >= 2) {
            // The calibrated face becomes the zero point of the refit. A reference weight of 0.4
            // with a calibration weight of 0.5 puts 0.2 into the neutral shape. Compose throws
            // unless the masked basis has one column per stored weight.
            std::vector<float> reference = fa.reference_expression_weights;
            for (float& v : reference) v *= fa.calibration_weight;
            neutral = Compose(
                Compose(fa.mean_profile, fa.normalised_pca_basis_ROI_profile, fa.reference_identity_coefficients),
                fa.blenshape_profile_masked, reference);
            fitShapeWithPerspective_weight(neutral, fa.blenshape_profile_masked, frame.aligned66, frame.vertices66,
                                           frame.S, frame.model_matrix, frame.f, c, weights66, fa.expression_weights,
                                           RefitRidge(fa.blenshape_profile_masked.cols, TurnExcess(frame.g), v1));
        } else {
            // Below level 2 the neutral uses this frame's own identity and the joint fit's
            // expressions are taken over unchanged.
            neutral = Compose(fa.mean_profile, fa.normalised_pca_basis_ROI_profile, fa.identity_coefficient_list);
            fa.expression_weights = full;
        }
        // The V1 fit has no blink-shape fits; its blinks come from the lid
        // ratios alone.
        if (!v1) {
            fitEyeblinkWithPerspective_weight_V3(neutral, fa.blenshape_Mat_profile, frame.aligned66, frame.vertices66,
                                                 frame.S, frame.model_matrix, frame.f, c, {}, fa.expression_weights,
                                                 kBlinkRidge, false, 0.f, 0.f);
            // Read between the two calls, because the second blink fit takes the values present
            // after the first. The second works on full, which feeds the identity and expression
            // mesh.
            const float e0 = fa.expression_weights[0], e1 = fa.expression_weights[1];
            fitEyeblinkWithPerspective_weight_V3(fa.current_profile, fa.blenshape_Mat_profile, frame.aligned66,
                                                 frame.vertices66, frame.S, frame.model_matrix, frame.f, c, {}, full,
                                                 kBlinkRidge, true, e0, e1);
        }
    }
    if (!v1)
        for (const auto& entry : overrides) {
            // Override keys are slots, which slot_to_column turns into columns; unknown slots are
            // ignored. Running after the fits lets an override win, while full stays untouched, so
            // confidence, references and the identity and expression mesh do not see it.
            const auto column = fa.slot_to_column.find(entry.first);
            if (column != fa.slot_to_column.end()) fa.expression_weights.at(size_t(column->second)) = entry.second;
        }

    std::vector<float> selected;
    // The order follows enabled_blendshapes, which the columns of the expression basis must match.
    for (int b : fa.enabled_blendshapes) selected.push_back(full[size_t(b)]);
    if (mesh_type == FaceAlgoMeshIdentityExpression) {
        // A V1 clip basis holds fewer columns than the enabled slots; their
        // columns of the expanded basis stand in for it.
        cv::Mat expression = fa.blendshape_selected;
        if (v1 && size_t(expression.cols) != selected.size()) {
            expression = cv::Mat(fa.blendshape_basis.rows, int(selected.size()), CV_32F);
            // col returns a header onto expression's own data, so copyTo fills that column in
            // place.
            for (size_t k = 0; k < selected.size(); ++k)
                fa.blendshape_basis.col(fa.enabled_blendshapes[k]).copyTo(expression.col(int(k)));
        }
        fa.current_mesh =
            BlendColumn(fa.mean, fa.normalise_pca_basis, expression, fa.identity_coefficient_list, selected);
    } else if (mesh_type == FaceAlgoMeshRetargeted) {
        fa.current_mesh =
            Compose(fa.mean, fa.blendshape_basis, v1 ? fa.expression_weights : fa.getRetargetedExpressionWeights_V3());
        // The V1 mesh above was composed from the fitted weights; the overrides go only into the
        // stored weights that FinishFrame reads next. Keys are used directly as slots, and those
        // out of range are skipped.
        if (v1 && fa.external_weights)
            for (const auto& entry : overrides)
                if (entry.first >= 0 && size_t(entry.first) < fa.expression_weights.size())
                    fa.expression_weights[size_t(entry.first)] = entry.second;
    } else {
        // A clone keeps the model's mean separate from the mesh that belongs to this frame.
        fa.current_mesh = fa.mean.clone();
    }
    FinishFrame(fa, frame, pose_out, model_matrix, height, v1 ? EyeBlinkRule::V1Image : EyeBlinkRule::V3Aligned);
    return true;
}

}  // namespace
