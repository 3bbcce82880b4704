#ifndef NIMBO_3DFACELIB_DKO_FACE3D_V1_H_
#define NIMBO_3DFACELIB_DKO_FACE3D_V1_H_

#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <utility>
#include <vector>

// The first-generation (V1) functions of the flat 3D face interface, the
// creators of the bundle-only model kinds and the second family's mesh
// rebuild. Conventions as in dko_face3D.h: 0 success, −1 a null handle, a
// handle of another kind or a failure; nothing throws; a failing call leaves
// its output untouched.

// Number of blend-shape slots a V1 record carries.
constexpr int VQFace3D_AppleExpressionCount = 52;

// Input of the V1 fits.
struct face_config_3d {
    // 1: the reduced (head) render mesh; else the whole render mesh.
    int32_t mesh_selector = 0;
    // As VQFace3DExpressionLevel.
    int32_t expression_level = 1;
    // As FaceAlgoMeshType.
    int32_t mesh_type = 0;
};

// Per-frame result of a V1 fit; the caller owns it, each list is shared and
// replaced by every successful fit.
struct common_face_shape_3d {
    int32_t face_id = 0;
    // Render vertices x, y, z in metres.
    std::shared_ptr<std::vector<float>> vertices;
    std::shared_ptr<std::vector<float>> texture_coordinates;
    std::shared_ptr<std::vector<int>> triangles;
    // Pitch, yaw, roll (degrees).
    float pose_angles[3] = {0, 0, 0};
    // [R t; 0 0 0 1] in the render frame (y and z flipped, metres), element
    // (r, c) at 4c + r.
    float pose_matrix[16] = {};
    // The 52 output weights in slot order.
    std::shared_ptr<std::vector<float>> expression_weights;
    // The 52 slot names ("" for a slot the model does not name).
    std::shared_ptr<std::vector<std::string>> names;
    // The smoothed translation.
    float pose_values[3] = {0, 0, 0};
    // The 66 landmark vertices x, y, z in metres.
    std::shared_ptr<std::vector<float>> landmark_vertices;
    float fit_confidence = 0.f;
    float landmark_error = 0.f;
};

extern "C" {
// Loads the V1 bundle of bundle_dir (a trailing '/' is added when missing).
// −1, handle null, when it does not load.
int dko_dl_face3D_create(const char* bundle_dir, void*& handle);
// The full-shape identity model; as dko_dl_face3D_create.
int dko_dl_face3D_create_full_pca(const char* bundle_dir, void*& handle);
}
// The second expression-model family; as dko_dl_face3D_create.
int dko_dl_face3D_create_bolu_pca(const char* bundle_dir, void*& handle);

// One face of one frame on a V1 handle, with the landmark and camera bounds
// of dko_dl_face3D_mesh_fitting_V3. Non-empty overrides select the
// network-assisted fit and, with postprocess, the temporal post-processing.
// image is not read.
int dko_dl_face3D_mesh_fitting(void*& handle, const std::vector<cv::Point2f>& points, int width, int height, float fov,
                               int face_id, face_config_3d config, const cv::Mat* image, common_face_shape_3d& out,
                               const std::vector<std::pair<int, float>>& overrides, bool postprocess);
// V1 counterparts of the V3 deep functions (83, 94 or 256 points).
int dko_dl_face3D_deep_exp(void*& handle, const std::vector<cv::Point2f>& points, const cv::Mat& image, float fov,
                           int face_id, face_config_3d config, common_face_shape_3d& out);
// Refits with out's 52 expression weights as overrides; −1 when out does
// not hold exactly 52.
int dko_dl_face3D_deep_pose(void*& handle, const std::vector<cv::Point2f>& points, const cv::Mat& image, float fov,
                            int face_id, face_config_3d config, common_face_shape_3d& out);
int dko_dl_face3D_deep_fitting(void*& handle, const std::vector<cv::Point2f>& points, const cv::Mat& image, float fov,
                               int face_id, face_config_3d config, common_face_shape_3d& out);

// out ← mean + identity basis · identity_coeffs of a second-family handle,
// one point per vertex; expression_coeffs is not read. −1 for another
// handle kind or identity coefficients that are not a column of the
// identity basis' columns.
int dko_dl_reconsitution_bolu_mesh(void* handle, cv::Mat& expression_coeffs, cv::Mat& identity_coeffs,
                                   std::vector<cv::Point3f>& out);

#endif  // NIMBO_3DFACELIB_DKO_FACE3D_V1_H_
