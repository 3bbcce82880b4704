/*
 * Implements the flat handle interface over FaceAlgorithm: entry points reject a null handle or
 * pass it over, and the heavier ones run their work inside Guarded. The V3 fits all funnel into
 * FitV3, which checks the input, fits, turns 46 expression weights into 52 slot weights, applies
 * overrides and optional temporal filtering, and writes the caller's record only after everything
 * proved finite. The network variants differ just in the overrides they hand to it. State lives in
 * the handle between calls: per-face filters and landmarks, calibration, and the last fitted
 * weights that the expression test reads.
 */
#include "3DFaceLib/dko_face3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>

#include "3DDeepLib/VQFace3DKrn.h"
#include "3DFaceLib/BlendshapeSlots.h"
#include "3DFaceLib/FaceAlgorithm.h"
#include "3DFaceLib/FaceAlgorithmFrame.h"
#include "3DFaceLib/VQFace3DFlat.h"
#include "3DFaceLib/VQFace3DMatrix.h"
#include "3DFaceLib/VQFace3DPointsStable.h"
#include "3DFaceLib/VQFace3DPostprocess.h"

using namespace VQFace3DFlat;

namespace {

// The V3 expression components a new handle fits.
const std::vector<int> kV3EnabledComponents = {0, 1, 14, 15, 16, 17, 18, 20, 21, 23, 27, 28, 29, 30, 38, 42};
// These sizes repeat the array bounds of vq_face_shape_3d. The copy loops and the finite checks
// rely on them, so they must change together with the struct.
constexpr int kMeshVertices = 2459;
constexpr int kSubsetPoints = 1000;
constexpr int kLandmarkVertices = 66;
constexpr int kExpressionWeights = 46;
constexpr int kKissThreshold = 8;
void FillRecord(FaceAlgorithm& fa, const cv::Mat& model_matrix, const float pose[6], float fov,
                const std::vector<float>& w52, const std::vector<float>& e46, vq_face_shape_3d& r) {
    // Needed beyond tidiness: pose_matrix elements 3, 7 and 11 are not assigned below and get
    // their 0 here, as do the tails of arrays whose source is shorter.
    std::memset(&r, 0, sizeof(r));
    for (size_t v = 0; v < fa.mesh_vertices.size() && v < size_t(kMeshVertices); ++v) {
        r.mesh[v][0] = fa.mesh_vertices[v].x;
        r.mesh[v][1] = fa.mesh_vertices[v].y;
        r.mesh[v][2] = fa.mesh_vertices[v].z;
    }
    for (size_t v = 0; v < fa.landmark_points.size() && v < size_t(kLandmarkVertices); ++v) {
        r.landmark_vertices[v][0] = fa.landmark_points[v].x;
        r.landmark_vertices[v][1] = fa.landmark_points[v].y;
        r.landmark_vertices[v][2] = fa.landmark_points[v].z;
    }
    for (size_t s = 0; s < w52.size() && s < size_t(kVQFace3DSlotCount); ++s) r.blendshape_weights[s] = w52[s];
    for (size_t k = 0; k < e46.size() && k < size_t(kExpressionWeights); ++k) r.expression_weights[k] = e46[k];
    r.fit_confidence = fa.fit_confidence;
    r.landmark_error = fa.landmark_error;
    std::copy(pose, pose + 6, r.pose);
    r.fov = fov;
    // Column by column: the translation's y, row 1 of column 3, lands at 4·3 + 1 = 13.
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 3; ++row) r.pose_matrix[4 * c + row] = model_matrix.at<float>(row, c);
    r.pose_matrix[15] = 1.f;
    float jx1000[16];
    const cv::Mat layout = VQFace3D_modelTransform_jx1000(jx1000);
    // Reads pose_matrix back, so the matrix must be complete by now, element 15 included.
    const cv::Mat model = cv::Mat(layout * _VQFace3D_mat4FromFloats(r.pose_matrix)).t();
    for (int i = 0; i < 16; ++i) r.model_matrix[i] = model.at<float>(i / 4, i % 4);
    const std::vector<cv::Point3f> subset = fa.getSubSetPoints(fa.mesh_vertices, cv::Mat(layout.t()).inv());
    for (size_t i = 0; i < subset.size() && i < size_t(kSubsetPoints); ++i) {
        r.subset_points[i][0] = subset[i].x;
        r.subset_points[i][1] = subset[i].y;
        r.subset_points[i][2] = subset[i].z;
    }
}

// Every value of the record is finite.
bool RecordFinite(const vq_face_shape_3d& r) {
    return AllFinite(&r.mesh[0][0], 3 * kMeshVertices) && AllFinite(&r.subset_points[0][0], 3 * kSubsetPoints) &&
           AllFinite(&r.landmark_vertices[0][0], 3 * kLandmarkVertices) &&
           AllFinite(r.blendshape_weights, kVQFace3DSlotCount) && AllFinite(r.expression_weights, kExpressionWeights) &&
           AllFinite(&r.fit_confidence, 1) && AllFinite(&r.landmark_error, 1) && AllFinite(r.pose, 6) &&
           AllFinite(&r.fov, 1) && AllFinite(r.pose_matrix, 16) && AllFinite(r.model_matrix, 16);
}

// Shared body of the V3 fits. The record is assembled aside and copied to out as the last step, so
// a return of −1 leaves out as the caller had it.
int FitV3(FaceAlgorithm& fa, const std::vector<cv::Point2f>& points, int width, int height, float fov, int face_id,
          vq_face_shape_3d& out, VQFace3DExpressionLevel level, int mesh_type,
          const std::vector<std::pair<int, float>>& overrides, bool postprocess) {
    const char* op = "dko_dl_face3D_mesh_fitting_V3";
    // Filtering needs all three: a post-processor, overrides and the caller's consent. It is
    // settled before the input check because filtering narrows the accepted point layouts to those
    // convertible to 83 points.
    const bool filtered = fa.post_processor != nullptr && !overrides.empty() && postprocess;
    if (!FitInputAccepted(fa, points, width, height, fov, filtered, Generation::V3, op)) return -1;
    fa.expression_level = level;
    // Must stand before UpdateConfig and the fit: leaving without Keep(), by return or by
    // exception, is what gives the face its earlier fit state back.
    FitUndo undo(fa, face_id);
    fa.points_stable->UpdateConfig(face_id);
    float pose[6] = {0, 0, 0, 0, 0, 0};
    cv::Mat model_matrix;
    const FaceAlgoMeshType mesh = FaceAlgoMeshType(mesh_type);
    // Empty overrides choose the plain fit, any override the network-assisted one. The two calls
    // take mesh and overrides in opposite order.
    const bool fitted = overrides.empty() ? fa.returnPoseProfileWithPerspective_V3(points, width, height, fov, pose,
                                                                                   model_matrix, mesh, overrides)
                                          : fa.returnPoseProfileWithPerspective_Deep_V3(
                                                points, width, height, fov, pose, model_matrix, overrides, mesh);
    if (!fitted) {
        DKO_LOG(op, "the landmarks admit no fit\n");
        return -1;
    }
    const std::vector<float> e46 = fa.getRetargetedExpressionWeights_V3();
    std::vector<float> w52 = fa.remapAppleExpressionWeights_V3(e46, pose);
    // Guarantees 52 entries, which the indexed writes below and nextFrame both rely on.
    w52.resize(size_t(kVQFace3DSlotCount), 0.f);
    // Overrides replace the fitted weights and do not blend with them. Slots outside 0 … 51 are
    // ignored, and for a repeated slot the last pair wins: (7, 0.2) then (7, 0.6) leaves 0.6.
    for (const auto& entry : overrides)
        if (entry.first >= 0 && entry.first < kVQFace3DSlotCount) w52[size_t(entry.first)] = entry.second;
    // About 43 KB, so it lives on the heap rather than the stack.
    auto record = std::make_unique<vq_face_shape_3d>();
    FillRecord(fa, model_matrix, pose, fov, w52, e46, *record);
    // Checked before the post-processing, whose per-face filters must only
    // ever see finite weights, and again after it.
    bool finite = RecordFinite(*record);
    if (finite && filtered) {
        // The result can be ignored: when nextFrame returns false it has left w52 alone, and the
        // copy writes the same values again. The record's 46 expression weights were taken earlier
        // and stay unfiltered.
        fa.post_processor->nextFrame(w52.data(), fa.ConvertFacePts83(points), face_id, 1);
        std::copy(w52.begin(), w52.end(), record->blendshape_weights);
        // Only these 52 weights changed since RecordFinite, so only they are checked again.
        finite = AllFinite(w52.data(), w52.size());
    }
    if (!finite) {
        DKO_LOG(op, "the fit is not finite\n");
        return -1;
    }
    // Comes after the last check that can fail; the plain struct copy that follows cannot throw.
    undo.Keep();
    out = *record;
    return 0;
}

}  // namespace

extern "C" int dko_dl_face3D_create_V3(const char* bundle_dir, void*& handle) {
    // Cleared before anything can fail, so the caller never keeps a stale pointer after −1.
    handle = nullptr;
    if (bundle_dir == nullptr) return -1;
    return Guarded("dko_dl_face3D_create_V3", [&] {
        auto fa = std::make_unique<FaceAlgorithm>();
        std::string dir = bundle_dir;
        // "/data/v3" becomes "/data/v3/", while an empty string stays empty and does not turn into
        // the root directory.
        if (!dir.empty() && dir.back() != '/') dir += '/';
        if (!fa->InitData_V3(dir, {}, kV3EnabledComponents)) return -1;
        // Ownership passes to the caller only once the bundle has loaded; until then the
        // unique_ptr frees the object on failure or exception. dko_dl_face3D_destroy is the
        // counterpart.
        handle = fa.release();
        return 0;
    });
}

extern "C" int dko_dl_face3D_destroy(void*& handle) {
    if (handle == nullptr) return -1;
    delete Fitter(handle);
    // Nulls only the variable passed in, so a second call with it returns −1. Copies of the handle
    // kept elsewhere now point to a deleted object.
    handle = nullptr;
    return 0;
}

extern "C" int dko_dl_set_blendshapenames_enum(void*& handle, const std::vector<int>& indices) {
    if (handle == nullptr) return -1;
    return Guarded("dko_dl_set_blendshapenames_enum", [&] {
        FaceAlgorithm& fa = *Fitter(handle);
        // A handle that is not V3 takes the slot numbers as they are; the translation to
        // components below is for V3 alone.
        if (!fa.is_V3) return fa.SetBlendshapeNames(indices, false) ? 0 : -1;
        std::vector<int> components;
        for (int slot : indices) {
            // The range check must come before the table lookup, which it keeps in bounds.
            if (slot < 0 || slot >= kVQFace3DSlotCount) continue;
            const int k = kVQFace3DSlotTable[slot].v3_index;
            if (k >= 0) components.push_back(k);
        }
        return fa.SetBlendshapeNames_V3(components, false) ? 0 : -1;
    });
}

extern "C" int dko_dl_set_blendshapenames_str(void*& handle, const std::vector<std::string>& names) {
    if (handle == nullptr) return -1;
    std::vector<int> slots;
    const int found = Guarded("dko_dl_set_blendshapenames_str", [&] {
        const std::map<int, std::string>& table = Fitter(handle)->blendshape_names;
        // Keeps the order and the repeats of the requested names. The map is walked in ascending
        // slot order, so of several slots with the same name the lowest is taken.
        for (const std::string& name : names)
            for (const auto& entry : table)
                if (entry.second == name) {
                    slots.push_back(entry.first);
                    break;
                }
        return 0;
    });
    // Called outside the block above, since the enum function does its own guarding and V3
    // translation.
    return found != 0 ? -1 : dko_dl_set_blendshapenames_enum(handle, slots);
}

int dko_dl_get_version(void*& handle, std::string& out) {
    if (handle == nullptr) return -1;
    // Guarded because copying the string may allocate and throw.
    return Guarded("dko_dl_get_version", [&] {
        out = Fitter(handle)->version;
        return 0;
    });
}

int dko_dl_get_commit_time(void*& handle, std::string& out) {
    if (handle == nullptr) return -1;
    return Guarded("dko_dl_get_commit_time", [&] {
        out = Fitter(handle)->commit_time;
        return 0;
    });
}

int dko_dl_face3d_reset_face(void*& handle) {
    if (handle == nullptr) return 0;
    // The status of Guarded is dropped: the function reports 0 whatever happens inside.
    Guarded("dko_dl_face3d_reset_face", [&] {
        Fitter(handle)->resetFace();
        return 0;
    });
    return 0;
}

int dko_dl_face3d_calibrate_face(void*& handle) {
    // Merely raises a flag for a later fit to act on, so nothing is measured here.
    if (handle != nullptr) Fitter(handle)->calibrate_requested = true;
    return 0;
}

int dko_dl_face3d_config_smooth(void*& handle, float strength, int window, VQFace3DSmoothType type) {
    if (handle != nullptr) Fitter(handle)->configSmooth(strength, window, type == VQFace3DSmoothExpression);
    return 0;
}

int dko_dl_face3D_mesh_fitting_V3(void*& handle, const std::vector<cv::Point2f>& points, int width, int height,
                                  float fov, int face_id, vq_face_shape_3d& out, VQFace3DExpressionLevel level,
                                  int mesh_type, const std::vector<std::pair<int, float>>& overrides,
                                  bool postprocess) {
    // Tested first because the call below dereferences the handle to pass the FaceAlgorithm by
    // reference.
    if (handle == nullptr) return -1;
    return Guarded("dko_dl_face3D_mesh_fitting_V3", [&] {
        return FitV3(*Fitter(handle), points, width, height, fov, face_id, out, level, mesh_type, overrides,
                     postprocess);
    });
}

int dko_dl_face3D_deep_fitting(void*& handle, const std::vector<cv::Point2f>& points, const cv::Mat& image, float fov,
                               int face_id, vq_face_shape_3d& out, int mesh_type) {
    if (handle == nullptr) return -1;
    const char* op = "dko_dl_face3D_deep_fitting";
    return Guarded(op, [&] {
        FaceAlgorithm& fa = *Fitter(handle);
        if (!DeepInputAccepted(fa, points, image, fov, true, Generation::V3, op)) return -1;
        const std::vector<float> w = NetworkWeights(fa, image, fa.ConvertFacePts83(points));
        // No weights from the network: fit from the landmarks alone. Empty overrides already
        // switch off the filtering in FitV3, whatever the last argument says.
        if (w.empty())
            return FitV3(fa, points, image.cols, image.rows, fov, face_id, out, VQFace3DExpressionLevelNormal,
                         mesh_type, {}, false);
        // Every slot is overridden, so the record's 52 weights come from the network and then pass
        // through the face's temporal filter.
        return FitV3(fa, points, image.cols, image.rows, fov, face_id, out, VQFace3DExpressionLevelNormal, mesh_type,
                     AllSlots(w), true);
    });
}

int dko_dl_face3D_deep_exp(void*& handle, const std::vector<cv::Point2f>& points, const cv::Mat& image, float fov,
                           int face_id, vq_face_shape_3d& out, int mesh_type) {
    if (handle == nullptr) return -1;
    const char* op = "dko_dl_face3D_deep_exp";
    return Guarded(op, [&] {
        FaceAlgorithm& fa = *Fitter(handle);
        if (!DeepInputAccepted(fa, points, image, fov, true, Generation::V3, op)) return -1;
        const std::vector<cv::Point2f> points83 = fa.ConvertFacePts83(points);
        std::vector<float> w = NetworkWeights(fa, image, points83);
        // Only this fallback fills the whole record. With network weights no pose or mesh is
        // fitted, and everything in out except blendshape_weights keeps the caller's values.
        if (w.empty())
            return FitV3(fa, points, image.cols, image.rows, fov, face_id, out, VQFace3DExpressionLevelNormal,
                         mesh_type, {}, false);
        // Uses the same per-face filter as dko_dl_face3D_deep_fitting, so calling both for one
        // frame and face_id feeds that filter twice.
        if (fa.post_processor != nullptr) fa.post_processor->nextFrame(w.data(), points83, face_id, 1);
        std::copy(w.begin(), w.end(), out.blendshape_weights);
        return 0;
    });
}

int dko_dl_face3D_deep_pose(void*& handle, const std::vector<cv::Point2f>& points, const cv::Mat& image, float fov,
                            int face_id, vq_face_shape_3d& out, int mesh_type) {
    if (handle == nullptr) return -1;
    const char* op = "dko_dl_face3D_deep_pose";
    return Guarded(op, [&] {
        FaceAlgorithm& fa = *Fitter(handle);
        if (!DeepInputAccepted(fa, points, image, fov, false, Generation::V3, op)) return -1;
        fa.ConvertFacePts83(points);
        // The network is not run, only asked whether it is loaded. The zero weights still make the
        // overrides non-empty, which steers FitV3 into the network-assisted fit with a neutral
        // face; without a network the empty list selects the plain fit.
        const std::vector<std::pair<int, float>> overrides =
            NetworkLoaded(fa) ? AllSlots(std::vector<float>(size_t(kVQFace3DSlotCount), 0.f))
                              : std::vector<std::pair<int, float>>();
        // No post-processing, so the zero weights reach the record as they are and the face's
        // temporal filter does not advance.
        return FitV3(fa, points, image.cols, image.rows, fov, face_id, out, VQFace3DExpressionLevelNormal, mesh_type,
                     overrides, false);
    });
}

int dko_dl_face3D_express_detect(void*& handle, bool& result, BlendshapeExpressionType type) {
    if (handle == nullptr) return -1;
    return Guarded("dko_dl_face3D_express_detect", [&] {
        FaceAlgorithm& fa = *Fitter(handle);
        const std::vector<float> weights = fa.expression_weights;
        // Comes before result is written, so −1 leaves the caller's value alone. A fit has to come
        // first.
        if (weights.empty()) return -1;
        result = false;
        if (type != BlendshapeExpressionKiss) return 0;
        result =
            fa.is_V3 ? fa.KissExpressDetect_V3(weights, kKissThreshold) : fa.KissExpressDetect(weights, kKissThreshold);
        // Here 1 is a positive answer and not an error, so callers must test for a negative value
        // rather than for non-zero.
        return result ? 1 : 0;
    });
}
