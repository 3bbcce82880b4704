/*
 * Fits pose, identity and expression to 2D landmarks by turns: each round estimates a scaled
 * orthographic pose from the current shape, solves identity with expression held, then expression
 * with identity held, refits mouth and eyes, and sets the blink slots from the lids.
 * ReturnPose_profile_optimize works on the profile vertices and picks new contour vertices in each
 * round. ReturnPose2_optimize_49_regionbased works on the 68 landmark vertices with stabilised
 * points and smooths its pose. Both divide the landmarks by a scale r and multiply r back into the
 * reported scale. When their checks fail they return an empty vector and leave out untouched.
 */
#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

#include "3DFaceLib/BlendshapeSlots.h"
#include "3DFaceLib/CameraMatrix.h"
#include "3DFaceLib/ExpressionFit.h"
#include "3DFaceLib/FaceAlgorithm.h"
#include "3DFaceLib/FaceAlgorithmBundle.h"
#include "3DFaceLib/FaceAlgorithmFrame.h"
#include "3DFaceLib/FaceAlgorithmTables.h"
#include "3DFaceLib/FittingFace.h"
#include "3DFaceLib/OccludingContour.h"
#include "3DFaceLib/VQFace3DMatrix.h"
#include "3DFaceLib/VQFace3DPointsStable.h"

// The legacy optimisers: pose through a scaled orthographic camera estimated
// from the correspondences, then ridge fits of identity and expression with
// region refits of the mouth and eyes. They work in a frame scaled by the
// eye distance so that their ridge weights mean the same for any face size.

using VQFace3DFrame::Compose;
using VQFace3DFrame::Pick;

namespace {

// The outer corners of the two eyes, from which __AlignPtsByEye takes the scale of the working
// frame.
constexpr int kOrthoEyeLeftCorner = 36;
constexpr int kOrthoEyeRightCorner = 45;
// Two upper lid points, then the lower ones beneath them: 43 is above 47 and 44 above 46. The
// second list does the same for the other eye, with 37 above 41 and 38 above 40.
const std::vector<int> kOrthoLidsFirst = {43, 44, 47, 46};
const std::vector<int> kOrthoLidsSecond = {37, 38, 41, 40};
// Column numbers in the slot order, valid only for a basis with one column per slot;
// HasSlotColumns ensures that before they are used.
constexpr int kOrthoBlinkSlotFirst = 22;
constexpr int kOrthoBlinkSlotSecond = 42;
constexpr float kRadToDegree = 57.29578f;
// Landmarks of the lower-face refit beside the contour.
const std::vector<int> kOrthoLowerFace = {8,  27, 28, 29, 30, 31, 32, 33, 34, 35, 48, 49, 50, 51,
                                          52, 53, 54, 55, 56, 57, 58, 59, 61, 62, 63, 65, 66, 67};
const std::vector<int> kOrthoLeftEye = {42, 43, 44, 45, 46, 47};
const std::vector<int> kOrthoRightEye = {36, 37, 38, 39, 40, 41};
const std::vector<int> kOrthoBothEyes = {36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47};
// Landmarks of the sub-model's mouth refit and final pose.
const std::vector<int> kOrthoSubMouth = {8,  30, 31, 32, 33, 34, 35, 48, 49, 50, 51, 52, 53,
                                         54, 55, 56, 57, 58, 59, 61, 62, 63, 65, 66, 67};
// Leaves out the jaw, the brows, the upper lids and the lower lip, so a blink or an opening mouth
// pulls less on the reported pose.
const std::vector<int> kOrthoSubPose = {36, 41, 40, 39, 42, 47, 46, 45, 27, 28, 29, 30,
                                        31, 32, 33, 34, 35, 48, 49, 50, 51, 52, 53, 54};

// One scaled orthographic pose and the camera built from it.
struct OrthoPose {
    // The solver's result; q, params, camera and euler below are all derived from it and have to
    // be renewed together.
    ScaledOrthoPose pose;
    glm::quat q;
    FacePoseParameters params;
    cv::Mat camera;
    glm::vec3 euler;  // pitch, yaw, roll in radians
};

// Solves the pose for paired points and model rows, so points[i] must belong to model[i]. The
// solver gets pointers into model, which therefore must not be resized while it runs.
OrthoPose EstimateOrthoPose(const std::vector<cv::Point2f>& points, std::vector<cv::Vec4f>& model, int w, int h) {
    std::vector<float*> rows;
    for (cv::Vec4f& v : model) rows.push_back(v.val);
    OrthoPose o;
    o.pose = solveposeprojectmatrixFast(points, rows, true, w, h);
    glm::mat3 m;
    // glm stores columns first, so the column index goes on the outside. With the indices swapped
    // the matrix would be the transpose, which for a rotation is its inverse.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[c][r] = o.pose.R.at<float>(r, c);
    o.q = glm::quat_cast(m);
    o.euler = glm::eulerAngles(o.q);
    FacePoseParameters& p = o.params;
    p.camera_type = CameraType::Orthographic;
    p.left = 0.f;
    p.bottom = 0.f;
    // The view box is the image measured in model units: a width of 200 pixels at scale 2 spans
    // 100 units.
    p.right = float(w / o.pose.s);
    p.top = float(h / o.pose.s);
    p.rotation[0] = o.q.x;
    p.rotation[1] = o.q.y;
    p.rotation[2] = o.q.z;
    p.rotation[3] = o.q.w;
    p.t_x = float(o.pose.tx);
    p.t_y = float(o.pose.ty);
    p.screen_width = w;
    p.screen_height = h;
    o.camera = get_3x4_affine_camera_matrixFast(p, w, h);
    return o;
}

// Copies the listed columns in list order into a new matrix, so coefficient k of a fit on it
// belongs to slots[k]. Each slot must be a column of basis.
cv::Mat SlotColumns(const cv::Mat& basis, const int32_t* slots, size_t count) {
    cv::Mat out(basis.rows, int(count), CV_32F);
    for (size_t k = 0; k < count; ++k) basis.col(slots[k]).copyTo(out.col(int(k)));
    return out;
}

// Refit of one region: its correspondences (positions into the lists) on
// the slot columns of basis; coefficient k goes to slot slots[k].
void RefitRegion(const cv::Mat& shape, const cv::Mat& basis, const int32_t* slots, size_t count,
                 const std::vector<cv::Point2f>& points, const std::vector<int>& vertices,
                 const std::vector<int>& positions, const cv::Mat& camera, float lambda, std::vector<float>& weights) {
    // With no correspondences the weights of the whole-face fit stay.
    if (positions.empty()) return;
    const std::vector<float> w = FitExpressionBlendshape_Fast(
        shape, SlotColumns(basis, slots, count), Pick(points, positions), Pick(vertices, positions), camera, lambda);
    // Overwrites instead of adding: shape comes in without expression, so the region's columns
    // explain the whole displacement again. Slots outside the region keep their values.
    for (size_t k = 0; k < w.size() && k < count; ++k) weights[size_t(slots[k])] = w[k];
}

std::vector<float> ColumnToVector(const cv::Mat& column) {
    return std::vector<float>(column.begin<float>(), column.end<float>());
}

// Positions in a correspondence list of the listed landmark numbers.
std::vector<int> PositionsOf(const std::vector<int>& landmarks_of_list, const std::vector<int>& wanted) {
    // The result follows the order of wanted and drops numbers that are not in the list. For a
    // list that starts 8, 17, 18 and so on, wanted {8, 27} gives {0, 11}.
    std::vector<int> out;
    for (int l : wanted) {
        const auto it = std::find(landmarks_of_list.begin(), landmarks_of_list.end(), l);
        if (it != landmarks_of_list.end()) out.push_back(int(it - landmarks_of_list.begin()));
    }
    return out;
}

// The fits write fixed slot numbers, so both the profile and the dense expression basis need one
// column per slot. The 46-column basis of V3 does not pass.
bool HasSlotColumns(const FaceAlgorithm& fa) {
    return fa.blenshape_Mat_profile.cols == kVQFace3DSlotCount && !fa.mean_profile.empty() &&
           fa.blendshape_basis.cols == kVQFace3DSlotCount;
}

}  // namespace

std::vector<float> FaceAlgorithm::ReturnPose_profile_optimize(float* out, const std::vector<cv::Point2f>& landmarks,
                                                              int width, int height, int iterations,
                                                              BlendshapeFittingType, BlendshapeFittingType mesh_type) {
    if (!HasSlotColumns(*this)) return {};
    std::vector<cv::Point2f> p68 = ConvertFacePts68(landmarks);
    if (p68.size() != 68) return {};
    const float r = __AlignPtsByEye(p68, mean_profile, kOrthoEyeLeftCorner, kOrthoEyeRightCorner);
    // The landmarks and the image size are divided by r, so zero, negative and non-finite values
    // end the call here.
    if (!std::isfinite(r) || r <= 0.f) return {};
    for (cv::Point2f& p : p68) p /= r;
    // The image shrinks with the points, cut to whole pixels: with r = 2 an image of 640 x 480
    // becomes 320 x 240.
    const int w = int(width / r), h = int(height / r);
    // sel[k] and order[k] describe the same landmark. The numbers in order serve as profile
    // positions because the profile list starts with the landmarks.
    const std::vector<cv::Point2f> sel = Pick(p68, fixed_landmark_ids);
    const std::vector<int>& order = fixed_landmark_order;

    identity_coefficient_list.assign(size_t(normalised_pca_basis_ROI_profile.cols), 0.f);
    cv::Mat offset = cv::Mat::zeros(mean_profile.size(), CV_32F);
    cv::Mat expression_shape = cv::Mat::zeros(mean_profile.size(), CV_32F);
    current_profile = mean_profile + offset + expression_shape;

    std::vector<cv::Vec4f> model4;
    GetPtsFromMat(current_profile, order, model4);
    OrthoPose o = EstimateOrthoPose(sel, model4, w, h);
    Global_params = o.params;
    // First pass on the fixed landmarks alone, with stronger ridge weights (50 and 100) than the
    // rounds below (30 and 60), which have the contour as well.
    cv::Mat coeffs = FittingFaceFast(current_profile, normalised_pca_basis_ROI_profile, sel, order, o.camera, 50.f);
    offset = normalised_pca_basis_ROI_profile * coeffs;
    current_profile = mean_profile + offset;
    expression_weights =
        FitExpressionBlendshape_Fast(current_profile, blenshape_Mat_profile, sel, order, o.camera, 100.f);
    // Measured once, from the lids in the image and the scale of this first pose. Later rounds
    // write the same two values back instead of measuring again.
    float blink_first = 0.f, blink_second = 0.f;
    CalcEyeBlinkFromPts(p68, kOrthoLidsFirst, kOrthoLidsSecond, eye_scale, float(o.pose.s), blink_first, blink_second);
    // The 52-slot order: the blinks land on their own slots here as in the loop.
    expression_weights[kOrthoBlinkSlotFirst] = blink_first;
    expression_weights[kOrthoBlinkSlotSecond] = blink_second;
    // Composed on a zero base, this is the displacement alone. It is kept apart from offset
    // because the identity fit needs mean plus expression and the expression fit needs mean plus
    // identity.
    expression_shape = Compose(cv::Mat::zeros(mean_profile.size(), CV_32F), blenshape_Mat_profile, expression_weights);
    current_profile = mean_profile + offset + expression_shape;

    std::vector<int> assembled;
    std::vector<int> assembled_landmarks;
    // With no iterations the first pass stands, and fitted_landmark_vertices ends up empty because
    // no list was assembled.
    for (int it = 0; it < iterations; ++it) {
        // The contour search reads landmark_points, so they must follow the shape of the previous
        // round.
        SetPtsFromMat(current_profile, landmark_points);
        float yaw = o.euler.y * kRadToDegree;
        // The sides are told apart by the sign of the yaw passed on, and zero would give both
        // calls the same value.
        if (yaw == 0.f) yaw = 0.01f;
        std::vector<cv::Point2f> pts2;
        std::vector<cv::Vec4f> pts4;
        assembled.clear();
        assembled_landmarks.clear();
        auto add_side = [&](float side_yaw, const std::vector<std::vector<int>>& rows, int first) {
            // Eight consecutive jaw landmarks per side, starting at 0 or 9; the check for 68
            // points keeps the range inside p68.
            std::vector<cv::Point2f> side_points(p68.begin() + first, p68.begin() + first + 8);
            const auto chosen =
                find_occluding_contour_fix2(w, h, landmark_points, o.q, side_yaw, rows, side_points).second;
            // Point k goes with chosen vertex k, and the shorter list sets the end. The chosen
            // numbers are profile positions, like those in order, so both kinds can share one
            // list.
            for (size_t k = 0; k < chosen.size() && k < side_points.size(); ++k) {
                pts2.push_back(side_points[k]);
                assembled.push_back(chosen[k]);
                assembled_landmarks.push_back(first + int(k));
            }
        };
        add_side(-std::fabs(yaw), left_contour_positions, 0);
        add_side(std::fabs(yaw), right_contour_positions, 9);
        // pts2, assembled and assembled_landmarks grow together; index k means the same
        // correspondence in all three.
        for (size_t k = 0; k < sel.size(); ++k) {
            pts2.push_back(sel[k]);
            assembled.push_back(order[k]);
            assembled_landmarks.push_back(fixed_landmark_ids[k]);
        }
        // Takes the model points from the last round's shape at the new contour positions; the
        // pose has to be solved from them before identity and expression, which use its camera.
        GetPtsFromMat(current_profile, assembled, pts4);
        o = EstimateOrthoPose(pts2, pts4, w, h);
        Global_params = o.params;
        coeffs = FittingFaceFast(mean_profile + expression_shape, normalised_pca_basis_ROI_profile, pts2, assembled,
                                 o.camera, 30.f);
        offset = normalised_pca_basis_ROI_profile * coeffs;
        const cv::Mat base = mean_profile + offset;
        expression_weights = FitExpressionBlendshape_Fast(base, blenshape_Mat_profile, pts2, assembled, o.camera, 60.f);
        // Collects the jaw contour and then the listed lower-face landmarks. The chin is skipped
        // in the loop because kOrthoLowerFace holds it, and it would otherwise count twice.
        std::vector<int> lower;
        for (size_t k = 0; k < assembled_landmarks.size(); ++k)
            if (assembled_landmarks[k] <= 16 && assembled_landmarks[k] != 8) lower.push_back(int(k));
        for (int p : PositionsOf(assembled_landmarks, kOrthoLowerFace)) lower.push_back(p);
        // The refits must follow the whole-face fit, whose result they partly replace. The eyes
        // get a weaker ridge (10) than the mouth (50), so they follow their few points more
        // closely.
        RefitRegion(base, blenshape_Mat_profile, mouth_blendshapename, 25, pts2, assembled, lower, o.camera, 50.f,
                    expression_weights);
        RefitRegion(base, blenshape_Mat_profile, leye_blendshapename, 7, pts2, assembled,
                    PositionsOf(assembled_landmarks, kOrthoLeftEye), o.camera, 10.f, expression_weights);
        RefitRegion(base, blenshape_Mat_profile, reye_blendshapename, 7, pts2, assembled,
                    PositionsOf(assembled_landmarks, kOrthoRightEye), o.camera, 10.f, expression_weights);
        last_fitted_landmarks = pts2;
        // The fits above have written new weights, so the measured blinks go in last, just before
        // the shape is built from them.
        expression_weights[kOrthoBlinkSlotFirst] = blink_first;
        expression_weights[kOrthoBlinkSlotSecond] = blink_second;
        expression_shape =
            Compose(cv::Mat::zeros(mean_profile.size(), CV_32F), blenshape_Mat_profile, expression_weights);
        current_profile = base + expression_shape;
    }
    identity_coefficient_list = ColumnToVector(coeffs);
    fitted_landmark_vertices.clear();
    // Turns profile positions into mesh vertex numbers for use outside the fit; at() throws if a
    // position lies outside the list.
    for (int p : assembled) fitted_landmark_vertices.push_back(profile_vertex_ids.at(size_t(p)));
    // The dense mesh applies the same coefficients to the dense bases. For other mesh types
    // current_mesh and mesh_vertices are not updated here.
    if (mesh_type == BlendshapeFittingDenseMesh) {
        current_mesh = Compose(Compose(mean, normalise_pca_basis, identity_coefficient_list), blendshape_basis,
                               expression_weights);
        SetPtsFromMat(current_mesh, mesh_vertices);
    }
    // Angles are in radians. The scale goes back to the given image size, so r = 2 and a fitted
    // scale of 1.5 give 3, while the two shifts are passed on as solved.
    const float values[6] = {o.euler.x, o.euler.y, o.euler.z, float(r * o.pose.s), float(o.pose.tx), float(o.pose.ty)};
    std::copy(values, values + 6, out);
    return expression_weights;
}

std::vector<float> FaceAlgorithm::ReturnPose2_optimize_49_regionbased(float* out,
                                                                      const std::vector<cv::Point2f>& landmarks,
                                                                      int width, int height, int iterations,
                                                                      BlendshapeFittingType fitting_type,
                                                                      BlendshapeFittingType mesh_type) {
    if (!HasSlotColumns(*this) || landmark_vertex_ids.size() != 68) return {};
    const std::vector<cv::Point2f> p68 = ConvertFacePts68(landmarks);
    if (p68.size() != 68) return {};
    // The sub-model is the dense model at the 68 landmark vertices.
    if (landmark_mean.empty()) {
        // Gathered on the first call only and reused while landmark_mean is not empty, so it has
        // to be emptied whenever the dense matrices change. Row triple n is landmark n, which lets
        // ids index the sub-model directly.
        landmark_mean = VQFace3DBundle::GatherVertexRows(mean, landmark_vertex_ids);
        landmark_basis = VQFace3DBundle::GatherVertexRows(normalise_pca_basis, landmark_vertex_ids);
        landmark_blendshape_basis = VQFace3DBundle::GatherVertexRows(blendshape_basis, landmark_vertex_ids);
    }
    // Tests the raw points before they reach points_stable; the scale used is measured again below
    // on the stabilised points, since those are the ones divided.
    const float r0 = __AlignPtsByEye(p68, landmark_mean, kOrthoEyeLeftCorner, kOrthoEyeRightCorner);
    if (!std::isfinite(r0) || r0 <= 0.f) return {};
    std::vector<cv::Point2f> stable68;
    points_stable->inputFacePoints(p68, stable68);
    const float r = __AlignPtsByEye(stable68, landmark_mean, kOrthoEyeLeftCorner, kOrthoEyeRightCorner);
    if (!std::isfinite(r) || r <= 0.f) return {};
    for (cv::Point2f& p : stable68) p /= r;
    const int w = int(width / r), h = int(height / r);

    const std::vector<int>& ids = fixed_landmark_ids;
    const std::vector<cv::Point2f> pts2 = Pick(stable68, ids);
    // Identity and expression start at zero, so the first pose is solved against the plain mean.
    cv::Mat expression_shape = cv::Mat::zeros(landmark_mean.size(), CV_32F);
    cv::Mat coeffs = cv::Mat::zeros(landmark_basis.cols, 1, CV_32F);
    cv::Mat offset = landmark_basis * coeffs;
    cv::Mat current = landmark_mean + offset + expression_shape;
    cv::Mat weight_matrix = cv::Mat::zeros(landmark_blendshape_basis.cols, 1, CV_32F);
    expression_weights.assign(size_t(landmark_blendshape_basis.cols), 0.f);
    // Found once, because the correspondences do not change between rounds here; the profile fit
    // rebuilds its list each time.
    const std::vector<int> mouth = PositionsOf(ids, kOrthoSubMouth), eyes = PositionsOf(ids, kOrthoBothEyes);
    OrthoPose o;
    bool posed = false;
    for (int it = 0; it < iterations; ++it) {
        std::vector<cv::Vec4f> pts4;
        GetPtsFromMat(current, ids, pts4);
        o = EstimateOrthoPose(pts2, pts4, w, h);
        posed = true;
        // Holds the expression of the last round while identity is solved; current then becomes
        // the shape without expression, as the fits below expect.
        coeffs = FittingFaceFast(landmark_mean + expression_shape, landmark_basis, pts2, ids, o.camera, 50.f);
        offset = landmark_basis * coeffs;
        current = landmark_mean + offset;
        if (fitting_type == BlendshapeFittingExpression) {
            expression_weights =
                FitExpressionBlendshape_Fast(current, landmark_blendshape_basis, pts2, ids, o.camera, 100.f);
            RefitRegion(current, landmark_blendshape_basis, mouth_blendshapename, 25, pts2, ids, mouth, o.camera, 40.f,
                        expression_weights);
            RefitRegion(current, landmark_blendshape_basis, eye_blendshapename, 14, pts2, ids, eyes, o.camera, 20.f,
                        expression_weights);
        }
        expression_shape.setTo(0.f);
        float blink_first = 0.f, blink_second = 0.f;
        // Measured anew in each round, because the pose scale it depends on changes. The blink
        // slots are filled for a neutral fit too.
        CalcEyeBlinkFromPts(stable68, kOrthoLidsFirst, kOrthoLidsSecond, eye_scale, float(o.pose.s), blink_first,
                            blink_second);
        expression_weights[kOrthoBlinkSlotFirst] = blink_first;
        expression_weights[kOrthoBlinkSlotSecond] = blink_second;
        // The true makes the matrix copy the vector instead of pointing into its memory.
        weight_matrix = cv::Mat(expression_weights, true);
        // No bundle carries a second sub-model basis: a neutral fit keeps the
        // expression shape at 0.
        if (fitting_type == BlendshapeFittingExpression) expression_shape = landmark_blendshape_basis * weight_matrix;
        current = landmark_mean + offset + expression_shape;
    }
    // With no iterations no pose has been solved yet, but the projection below reads o.
    if (!posed) {
        std::vector<cv::Vec4f> pts4;
        GetPtsFromMat(current, ids, pts4);
        o = EstimateOrthoPose(pts2, pts4, w, h);
    }
    identity_coefficient_list = ColumnToVector(coeffs);
    current_profile = current;
    if (mesh_type == BlendshapeFittingDenseMesh) {
        current_mesh = Compose(Compose(mean, normalise_pca_basis, identity_coefficient_list), blendshape_basis,
                               expression_weights);
        SetPtsFromMat(current_mesh, mesh_vertices);
        // Projects with the pose of all fixed landmarks, before o is replaced by the final pose
        // below. Everything is still in the scaled frame, so the projected points are multiplied
        // by r afterwards.
        glm::mat4 m = glm::mat4_cast(o.q);
        projected_mesh.clear();
        Project3DVertexToCoord(projected_mesh, mesh_vertices, m, float(h), float(o.pose.tx), float(o.pose.ty),
                               float(o.pose.s));
        for (cv::Point3f& p : projected_mesh) p *= r;
    }
    const std::vector<int> pose_positions = PositionsOf(ids, kOrthoSubPose);
    std::vector<cv::Vec4f> pose4;
    // Picking ids and pts2 with the same positions keeps model and image points paired.
    GetPtsFromMat(current, Pick(ids, pose_positions), pose4);
    o = EstimateOrthoPose(Pick(pts2, pose_positions), pose4, w, h);
    fitted_landmark_vertices = landmark_vertex_ids;
    // The smoother is given degrees and the output is radians, so 0.1 goes in as about 5.73 and is
    // divided back below. Scale and shifts are smoothed without conversion; the returned weights
    // are not smoothed here.
    const std::vector<float> pose6 = {o.euler.x * kRadToDegree, o.euler.y * kRadToDegree, o.euler.z * kRadToDegree,
                                      float(o.pose.s * r),      float(o.pose.tx),         float(o.pose.ty)};
    std::vector<float> smoothed;
    points_stable->inputFacePose(pose6, smoothed);
    for (int i = 0; i < 3; ++i) out[i] = smoothed.at(size_t(i)) / kRadToDegree;
    for (int i = 3; i < 6; ++i) out[i] = smoothed.at(size_t(i));
    return expression_weights;
}
