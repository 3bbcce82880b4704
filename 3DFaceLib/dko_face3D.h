#ifndef NIMBO_3DFACELIB_DKO_FACE3D_H_
#define NIMBO_3DFACELIB_DKO_FACE3D_H_

#include <opencv2/core.hpp>
#include <string>
#include <utility>
#include <vector>

// The flat interface of the 3D face library. A handle is an opaque pointer
// made by a create function and passed by reference; 0 is success and −1 a
// null handle or a failure. Nothing throws out of these functions, and a
// failing fit leaves its output record untouched. A handle may be used by
// one thread at a time; different handles are independent.

// Per-frame result of a V3 fit; the caller owns it.
struct vq_face_shape_3d {
    // Fitted mesh, model units, y and z shifted by the model centre.
    float mesh[2459][3];
    // The 1000-point subset in the model space of the 1000-point layout.
    float subset_points[1000][3];
    // The fitted profile points of the 66 landmarks, shifted like the mesh.
    float landmark_vertices[66][3];
    // Output weights in blend-shape slot order, after overrides and
    // post-processing.
    float blendshape_weights[52];
    // The 46 retargeted expression weights.
    float expression_weights[46];
    // 0 … 1: falls with head turn, expression strength and mouth opening.
    float fit_confidence;
    float landmark_error;
    // Pitch, yaw, roll (degrees), then the smoothed translation.
    float pose[6];
    // The call's field of view.
    float fov;
    // [R t; 0 0 0 1], element (r, c) at 4c + r.
    float pose_matrix[16];
    // Transpose of (1000-point model transform)·(pose matrix as a row-vector
    // transform), row by row.
    float model_matrix[16];
};
static_assert(sizeof(vq_face_shape_3d) == 42856, "vq_face_shape_3d is a fixed record");

// Expression level of a V3 fit: 0 (and below; pose only with mesh type 0),
// 1, or 2 and more (measured against the calibrated neutral face).
enum VQFace3DExpressionLevel : int {
    VQFace3DExpressionLevelNone = 0,
    VQFace3DExpressionLevelNormal = 1,
    VQFace3DExpressionLevelCalibrated = 2,
};

// 1 configures the expression-weight smoothing, any other value the
// landmark and pose smoothing.
enum VQFace3DSmoothType : int {
    VQFace3DSmoothPose = 0,
    VQFace3DSmoothExpression = 1,
};

enum BlendshapeExpressionType : int {
    BlendshapeExpressionKiss = 0,
};

extern "C" {
// Loads the V3 bundle of bundle_dir (a trailing '/' is added when missing)
// with the 16 default expression components. −1, handle null, when the
// bundle does not load.
int dko_dl_face3D_create_V3(const char* bundle_dir, void*& handle);
// Deletes the object and nulls the handle; −1 for a null handle.
int dko_dl_face3D_destroy(void*& handle);
// Output selection by slot numbers (empty: all). On a V3 handle the slots
// map onto their expression components (slots without one are dropped).
// −1 for a null handle or a selection the model refuses.
int dko_dl_set_blendshapenames_enum(void*& handle, const std::vector<int>& indices);
// The same by slot names; unknown names are dropped.
int dko_dl_set_blendshapenames_str(void*& handle, const std::vector<std::string>& names);
}

int dko_dl_get_version(void*& handle, std::string& out);
int dko_dl_get_commit_time(void*& handle, std::string& out);
// Forget every face and the calibration. 0, also for a null handle.
int dko_dl_face3d_reset_face(void*& handle);
// The next full fit becomes the neutral reference. 0, also for a null handle.
int dko_dl_face3d_calibrate_face(void*& handle);
// Smoothing strength and window (type 1: expression, window 3 … 15; else
// pose and landmarks, window 3 … 30). 0, also for a null handle.
int dko_dl_face3d_config_smooth(void*& handle, float strength, int window, VQFace3DSmoothType type);

// One face of one frame: 68, 83, 94, 106 or 256 finite landmarks of a
// width x height image (width 1 … 2^24, height 2 … 2^24) with a vertical
// field of view in (0, 180) degrees whose focal length, (height / 2) /
// tan(fov / 2) with height / 2 truncated to whole pixels, is at most 2^24
// pixels (for 720 rows: a field of view above 0.0025 degrees). A frame of one
// row has a focal length of 0 and is refused.
// Non-empty overrides (slot, weight) select the network-assisted fit and,
// with postprocess, the temporal post-processing (which needs 83, 94 or 256
// points). −1, with out and the fit state untouched, for a null handle, a
// handle of another kind, input outside these bounds, or a fit whose record
// would hold a value that is not finite (from an override weight that is
// not, say): what later fits read — the face's parked landmarks, pose and
// weights, the calibration — stays as it was.
int dko_dl_face3D_mesh_fitting_V3(void*& handle, const std::vector<cv::Point2f>& points, int width, int height,
                                  float fov, int face_id, vq_face_shape_3d& out, VQFace3DExpressionLevel level,
                                  int mesh_type, const std::vector<std::pair<int, float>>& overrides, bool postprocess);
// The expression network's weights (83, 94 or 256 points, a CV_8UC4 image)
// as overrides of a level-1 fit, post-processed; without a usable network
// the plain level-1 fit of the image size.
int dko_dl_face3D_deep_fitting(void*& handle, const std::vector<cv::Point2f>& points, const cv::Mat& image, float fov,
                               int face_id, vq_face_shape_3d& out, int mesh_type);
// The network's 52 weights only, into out's blend-shape weights; without a
// usable network the fit of dko_dl_face3D_deep_fitting.
int dko_dl_face3D_deep_exp(void*& handle, const std::vector<cv::Point2f>& points, const cv::Mat& image, float fov,
                           int face_id, vq_face_shape_3d& out, int mesh_type);
// Pose and shape with a neutral expression when the network is loaded (its
// weights all 0); else the fit of dko_dl_face3D_deep_fitting. The image
// gives the size only.
int dko_dl_face3D_deep_pose(void*& handle, const std::vector<cv::Point2f>& points, const cv::Mat& image, float fov,
                            int face_id, vq_face_shape_3d& out, int mesh_type);
// Expression test on the last fitted weights (type 0: kiss): 1 or 0, result
// set; 0 and false for another type; −1, result untouched, for a null handle
// or no fitted weights.
int dko_dl_face3D_express_detect(void*& handle, bool& result, BlendshapeExpressionType type);

#endif  // NIMBO_3DFACELIB_DKO_FACE3D_H_
