/*
 * Builds handles that own a FaceAlgorithm and runs first-generation face fits on them through a
 * flat interface that answers 0 or -1. A handle has to be created first; the fitting calls then
 * pass through FitV1, which checks the input, fits, converts the pose to the render frame, fills a
 * local record and hands it to the caller once its values are known to be finite. The deep
 * variants differ in where the expression weights come from: the network, or the caller's earlier
 * record. The handle carries state between frames, such as the point stabiliser and the
 * post-processing filters, both addressed by face_id.
 */
#include "3DFaceLib/dko_face3D_V1.h"

#include <algorithm>
#include <memory>

#include "3DFaceLib/BlendshapeSlots.h"
#include "3DFaceLib/FaceAlgorithm.h"
#include "3DFaceLib/VQFace3DFlat.h"
#include "3DFaceLib/VQFace3DPointsStable.h"
#include "3DFaceLib/VQFace3DPostprocess.h"

using namespace VQFace3DFlat;

namespace {

// The slots a new V1 handle fits: blinks, downward gaze, wide eyes, brows,
// jaw, smiles, presses, funnel and sneers.
const std::vector<int> kV1EnabledSlots = {22, 42, 2, 3, 39, 51, 40, 8, 0, 13, 18, 35, 19, 47, 1, 33, 36, 12, 28, 4, 50};
// The reduced render mesh: its texture and triangle lists are the heads of
// the full ones; it uses the first kV1HeadUv / 2 render vertices.
constexpr size_t kV1HeadUv = 3650;
// Counted in list entries, not triangles: at three vertex indices each, 10500 entries make 3500
// triangles.
constexpr size_t kV1HeadTriangles = 10500;
// Factor from the model's millimetres to the metres of the record; it applies to positions and
// translations, not to rotation or angles.
constexpr float kMillimetre = 0.001f;
// Upper bound on landmark points copied into a record, so landmark_vertices holds at most 3 * 66 =
// 198 floats.
constexpr int kV1LandmarkVertices = 66;

// Selects which FaceAlgorithm loader CreateHandle runs.
enum class BundleKind { V1, FullShape, SecondFamily };

// Shared body of the three creators. The handle is cleared before anything can fail, so a failed
// creation leaves null. An earlier value is overwritten without being freed, so the caller must
// not pass in its last pointer to a live handle.
int CreateHandle(const char* op, const char* bundle_dir, void*& handle, BundleKind kind) {
    handle = nullptr;
    if (bundle_dir == nullptr) return -1;
    return Guarded(op, [&] {
        auto fa = std::make_unique<FaceAlgorithm>();
        std::string dir = bundle_dir;
        // "models/v1" becomes "models/v1/". An empty string stays empty, because adding a slash
        // would turn it into the root directory.
        if (!dir.empty() && dir.back() != '/') dir += '/';
        bool loaded = false;
        if (kind == BundleKind::V1) loaded = fa->InitData(dir, {}, kV1EnabledSlots);
        if (kind == BundleKind::FullShape) loaded = fa->InitFullShapeData(dir, {});
        if (kind == BundleKind::SecondFamily) loaded = fa->InitBoLuData(dir, {});
        if (!loaded) {
            DKO_LOG(op, "the bundle in %s does not load\n", dir.c_str());
            return -1;
        }
        // Ownership passes to the caller only here; until then the unique_ptr deletes the
        // half-loaded object on a failed load or an exception.
        handle = fa.release();
        return 0;
    });
}

// Copies the first count entries into a new list. A shorter source is copied whole instead of
// being read past its end.
template <typename T>
std::shared_ptr<std::vector<T>> Head(const std::vector<T>& values, size_t count) {
    return std::make_shared<std::vector<T>>(values.begin(), values.begin() + std::min(count, values.size()));
}

// Turns the results that the last fit left in fa into a record, so it must run after a successful
// fit. The lists are fresh copies, so later fits on the same handle do not change a record already
// handed out. model_matrix must hold 32-bit floats in at least 3 rows and 4 columns, already in
// the render frame.
void FillV1Record(FaceAlgorithm& fa, const cv::Mat& model_matrix, const float pose[6], int face_id,
                  const face_config_3d& config, std::vector<float> w52, common_face_shape_3d& r) {
    r.face_id = face_id;
    // The first three pose entries are angles, the last three the translation.
    std::copy(pose, pose + 3, r.pose_angles);
    std::copy(pose + 3, pose + 6, r.pose_values);
    // The loop below writes rows 0 to 2 of each column, so entries 3, 7 and 11 of the bottom row
    // keep this zero.
    std::fill(std::begin(r.pose_matrix), std::end(r.pose_matrix), 0.f);
    // Column by column: the y translation, row 1 of column 3, lands at 4 * 3 + 1 = 13.
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 3; ++row) r.pose_matrix[4 * c + row] = model_matrix.at<float>(row, c);
    r.pose_matrix[15] = 1.f;
    r.fit_confidence = fa.fit_confidence;
    r.landmark_error = fa.landmark_error;
    w52.resize(size_t(VQFace3D_AppleExpressionCount), 0.f);
    r.expression_weights = std::make_shared<std::vector<float>>(std::move(w52));
    auto names = std::make_shared<std::vector<std::string>>();
    // A slot without a name still gets an entry, so that names[s] and expression_weights[s]
    // describe the same slot.
    for (int s = 0; s < VQFace3D_AppleExpressionCount; ++s) {
        const auto it = fa.blendshape_names.find(s);
        names->push_back(it == fa.blendshape_names.end() ? std::string() : it->second);
    }
    r.names = names;
    auto landmarks = std::make_shared<std::vector<float>>();
    for (size_t v = 0; v < fa.landmark_points.size() && v < size_t(kV1LandmarkVertices); ++v)
        for (float x : {fa.landmark_points[v].x, fa.landmark_points[v].y, fa.landmark_points[v].z})
            landmarks->push_back(x * kMillimetre);
    r.landmark_vertices = landmarks;
    auto vertices = std::make_shared<std::vector<float>>();
    // Render vertices are looked up by id, so one mesh vertex can appear several times. An id
    // outside the mesh makes at() throw, which ends the fit before the caller's record is touched.
    for (int id : fa.render_vertex_ids) {
        const cv::Point3f& p = fa.mesh_vertices.at(size_t(id));
        for (float x : {p.x, p.y, p.z}) vertices->push_back(x * kMillimetre);
    }
    if (config.mesh_selector == 1) {
        // Two texture coordinates belong to a vertex, so 3650 / 2 = 1825 vertices remain, or 5475
        // floats. The min keeps resize from padding a shorter list with zero vertices.
        vertices->resize(std::min(vertices->size(), 3 * (kV1HeadUv / 2)));
        r.texture_coordinates = Head(fa.uv_coords_head, kV1HeadUv);
        r.triangles = Head(fa.triangle_ids_head, kV1HeadTriangles);
    } else {
        r.texture_coordinates = std::make_shared<std::vector<float>>(fa.uv_coords);
        r.triangles = std::make_shared<std::vector<int>>(fa.triangle_ids);
    }
    r.vertices = vertices;
}

// Every fitted value of the record is finite (the model's texture and
// triangle lists are not fitted).
bool V1RecordFinite(const common_face_shape_3d& r) {
    // A list that was not set counts as finite.
    const auto finite = [](const std::shared_ptr<std::vector<float>>& v) {
        return v == nullptr || AllFinite(v->data(), v->size());
    };
    return AllFinite(r.pose_angles, 3) && AllFinite(r.pose_values, 3) && AllFinite(r.pose_matrix, 16) &&
           AllFinite(&r.fit_confidence, 1) && AllFinite(&r.landmark_error, 1) && finite(r.expression_weights) &&
           finite(r.landmark_vertices) && finite(r.vertices);
}

// Runs one fit as a transaction: changes to the handle are kept, and out is replaced, only after
// the finite checks have passed. Empty overrides select the landmark-only fit; otherwise the
// override weights take part in the fit and also replace the resulting output weights.
int FitV1(FaceAlgorithm& fa, const std::vector<cv::Point2f>& points, int width, int height, float fov, int face_id,
          const face_config_3d& config, common_face_shape_3d& out, const std::vector<std::pair<int, float>>& overrides,
          bool postprocess, const char* op) {
    // All three conditions are needed: postprocess has no effect when overrides is empty or the
    // handle has no post-processor.
    const bool filtered = fa.post_processor != nullptr && !overrides.empty() && postprocess;
    if (!FitInputAccepted(fa, points, width, height, fov, filtered, Generation::V1, op)) return -1;
    fa.expression_level = config.expression_level;
    // Must be in place before the stabiliser and the fit change per-face state; the failure
    // returns below leave without calling Keep().
    FitUndo undo(fa, face_id);
    fa.points_stable->UpdateConfig(face_id);
    float pose[6] = {0, 0, 0, 0, 0, 0};
    cv::Mat model_matrix;
    const FaceAlgoMeshType mesh = FaceAlgoMeshType(config.mesh_type);
    const bool fitted = overrides.empty() ? fa.returnPoseProfileWithPerspective(points, width, height, fov, pose,
                                                                                model_matrix, mesh, false, overrides)
                                          : fa.returnPoseProfileWithPerspective_Deep(points, width, height, fov, pose,
                                                                                     model_matrix, overrides, mesh);
    if (!fitted) {
        DKO_LOG(op, "the landmarks admit no fit\n");
        return -1;
    }
    // The render frame looks down −z with y up, in metres.
    model_matrix.row(1) *= -1.f;
    // Negating two rows rather than one keeps the determinant's sign, so the rotation does not
    // become a mirror image.
    model_matrix.row(2) *= -1.f;
    // Only the translation has a length unit. With the flips above, a translation of (10, 20, 500)
    // ends up as (0.01, -0.02, -0.5).
    model_matrix.col(3) *= kMillimetre;
    std::vector<float> w52 = fa.remapAppleExpressionWeights(fa.expression_weights, pose);
    // Fixes the length at 52 before the overrides below index into it.
    w52.resize(size_t(VQFace3D_AppleExpressionCount), 0.f);
    // Overrides are written after the remapping so that they win over fitted weights. A slot
    // outside 0 to 51 is skipped, and of two entries for one slot the later one counts.
    for (const auto& entry : overrides)
        if (entry.first >= 0 && entry.first < VQFace3D_AppleExpressionCount) w52[size_t(entry.first)] = entry.second;
    common_face_shape_3d record;
    FillV1Record(fa, model_matrix, pose, face_id, config, w52, record);
    // As for V3: the post-processing's filters only ever see finite weights.
    bool finite = V1RecordFinite(record);
    if (finite && filtered) {
        // The filters rewrite w52 in place, so the record, which was filled from a copy, has to be
        // updated and its weights checked again.
        fa.post_processor->nextFrame(w52.data(), fa.ConvertFacePts83(points), face_id, 1);
        *record.expression_weights = w52;
        finite = AllFinite(w52.data(), w52.size());
    }
    if (!finite) {
        DKO_LOG(op, "the fit is not finite\n");
        return -1;
    }
    // Nothing after this point can reject the fit. Moving the record swaps in new lists, so copies
    // of the old shared pointers held elsewhere keep their contents.
    undo.Keep();
    out = std::move(record);
    return 0;
}

}  // namespace

extern "C" int dko_dl_face3D_create(const char* bundle_dir, void*& handle) {
    return CreateHandle("dko_dl_face3D_create", bundle_dir, handle, BundleKind::V1);
}

extern "C" int dko_dl_face3D_create_full_pca(const char* bundle_dir, void*& handle) {
    return CreateHandle("dko_dl_face3D_create_full_pca", bundle_dir, handle, BundleKind::FullShape);
}

int dko_dl_face3D_create_bolu_pca(const char* bundle_dir, void*& handle) {
    return CreateHandle("dko_dl_face3D_create_bolu_pca", bundle_dir, handle, BundleKind::SecondFamily);
}

int dko_dl_face3D_mesh_fitting(void*& handle, const std::vector<cv::Point2f>& points, int width, int height, float fov,
                               int face_id, face_config_3d config, const cv::Mat*, common_face_shape_3d& out,
                               const std::vector<std::pair<int, float>>& overrides, bool postprocess) {
    if (handle == nullptr) return -1;
    const char* op = "dko_dl_face3D_mesh_fitting";
    return Guarded(op, [&] {
        return FitV1(*Fitter(handle), points, width, height, fov, face_id, config, out, overrides, postprocess, op);
    });
}

// Feeds the network's weights into the fit as overrides, with post-processing requested.
int dko_dl_face3D_deep_fitting(void*& handle, const std::vector<cv::Point2f>& points, const cv::Mat& image, float fov,
                               int face_id, face_config_3d config, common_face_shape_3d& out) {
    if (handle == nullptr) return -1;
    const char* op = "dko_dl_face3D_deep_fitting";
    return Guarded(op, [&] {
        FaceAlgorithm& fa = *Fitter(handle);
        if (!DeepInputAccepted(fa, points, image, fov, true, Generation::V1, op)) return -1;
        const std::vector<float> w = NetworkWeights(fa, image, fa.ConvertFacePts83(points));
        // Without network weights the frame still gets a landmark-only fit, and the filters do not
        // advance.
        if (w.empty()) return FitV1(fa, points, image.cols, image.rows, fov, face_id, config, out, {}, false, op);
        return FitV1(fa, points, image.cols, image.rows, fov, face_id, config, out, AllSlots(w), true, op);
    });
}

// Normally updates just out.expression_weights and leaves the pose and mesh in out as they were.
// If the network gives no weights, it falls back to a landmark-only fit that replaces the whole
// record.
int dko_dl_face3D_deep_exp(void*& handle, const std::vector<cv::Point2f>& points, const cv::Mat& image, float fov,
                           int face_id, face_config_3d config, common_face_shape_3d& out) {
    if (handle == nullptr) return -1;
    const char* op = "dko_dl_face3D_deep_exp";
    return Guarded(op, [&] {
        FaceAlgorithm& fa = *Fitter(handle);
        if (!DeepInputAccepted(fa, points, image, fov, true, Generation::V1, op)) return -1;
        const std::vector<cv::Point2f> points83 = fa.ConvertFacePts83(points);
        std::vector<float> w = NetworkWeights(fa, image, points83);
        if (w.empty()) return FitV1(fa, points, image.cols, image.rows, fov, face_id, config, out, {}, false, op);
        if (fa.post_processor != nullptr) fa.post_processor->nextFrame(w.data(), points83, face_id, 1);
        // A new list is installed instead of writing into the old one, which other owners may
        // share.
        out.expression_weights = std::make_shared<std::vector<float>>(std::move(w));
        return 0;
    });
}

// Uses out as both input and output: its weights steer the fit, and a successful fit then replaces
// the record.
int dko_dl_face3D_deep_pose(void*& handle, const std::vector<cv::Point2f>& points, const cv::Mat& image, float fov,
                            int face_id, face_config_3d config, common_face_shape_3d& out) {
    if (handle == nullptr) return -1;
    const char* op = "dko_dl_face3D_deep_pose";
    return Guarded(op, [&] {
        FaceAlgorithm& fa = *Fitter(handle);
        if (!DeepInputAccepted(fa, points, image, fov, false, Generation::V1, op)) return -1;
        if (out.expression_weights == nullptr ||
            out.expression_weights->size() != size_t(VQFace3D_AppleExpressionCount)) {
            DKO_LOG(op, "%s\n",
                    "common_shape_info.face3d_info.expression_weights->size() == VQFace3D_AppleExpressionCount");
            return -1;
        }
        const std::vector<float> w = *out.expression_weights;
        // Post-processing is off, so calling deep_exp and then this function for one frame does
        // not advance the filters twice.
        return FitV1(fa, points, image.cols, image.rows, fov, face_id, config, out, AllSlots(w), false, op);
    });
}

int dko_dl_reconsitution_bolu_mesh(void* handle, cv::Mat& expression_coeffs, cv::Mat& identity_coeffs,
                                   std::vector<cv::Point3f>& out) {
    if (handle == nullptr) return -1;
    const char* op = "dko_dl_reconsitution_bolu_mesh";
    return Guarded(op, [&] {
        FaceAlgorithm& fa = *Fitter(handle);
        // The kind is checked first because the size check below relies on the second family's
        // identity basis.
        if (fa.model_kind != FaceModelKind::SecondFamily) {
            DKO_LOG(op, "the handle holds no second-family model\n");
            return -1;
        }
        // With a basis of 80 columns, an 80 x 1 matrix passes and a 1 x 80 row is refused.
        if (identity_coeffs.cols != 1 || identity_coeffs.rows != fa.blenshape_id_bolu.cols) {
            DKO_LOG(op, "identity coefficients are %d x %d, expected %d x 1\n", identity_coeffs.rows,
                    identity_coeffs.cols, fa.blenshape_id_bolu.cols);
            return -1;
        }
        out = fa.Reconsitutionbolu(expression_coeffs, identity_coeffs);
        return 0;
    });
}
