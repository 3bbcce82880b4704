#ifndef NIMBO_3DFACELIB_FACEALGORITHM_H_
#define NIMBO_3DFACELIB_FACEALGORITHM_H_

#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "krn/core/common.h"

class VQFace3DKrn;
class VQFace3DPointsStable;
class VQFace3DPostprocess;

// Thrown by value by the bundle loaders.
enum ErrorType {
    // A bundle file cannot be opened.
    ErrorFileNotOpened = 6,
};

// Which dense mesh a V3 fit builds.
enum FaceAlgoMeshType : int {
    // The mean mesh only.
    FaceAlgoMeshMean = 0,
    // Mean plus identity plus the enabled expression columns.
    FaceAlgoMeshIdentityExpression = 1,
    // Mean plus the retargeted expression over all 46 columns.
    FaceAlgoMeshRetargeted = 2,
};

// Parameter of the legacy orthographic optimisers: as a fitting type, 0 fits
// the expression and 1 keeps it neutral; as a mesh type, 2 also rebuilds the
// dense mesh.
enum BlendshapeFittingType : int {
    BlendshapeFittingExpression = 0,
    BlendshapeFittingNeutral = 1,
    BlendshapeFittingDenseMesh = 2,
};

// The loader that filled a FaceAlgorithm; the flat interface refuses the
// functions of one model kind on another.
enum class FaceModelKind : int {
    None = 0,
    V3 = 1,
    V1 = 2,
    FullShape = 3,
    SecondFamily = 4,
};

// (blend-shape slot, weight) pairs that replace fitted weights.
using VQFace3DWeightOverrides = std::vector<std::pair<int, float>>;

// Opens a bundle file: (path, open mode) → an owned input stream, or null.
using VQFace3DStreamFactory = std::function<std::unique_ptr<std::istream>(const std::string& path, unsigned mode)>;

// The 3D face fitter behind every handle of the flat interface: one loaded
// model bundle, the per-frame fit state, and the stabiliser, post-processor
// and expression network it owns. A loader runs once on a fresh object and
// must return true before any fit. Shapes are 3N x 1 CV_32F columns (vertex v
// at rows 3v … 3v+2); bases hold one such column per component. Not
// thread-safe: one owner at a time.
class FaceAlgorithm {
public:
    FaceAlgorithm();
    ~FaceAlgorithm();
    FaceAlgorithm(const FaceAlgorithm&) = delete;
    FaceAlgorithm& operator=(const FaceAlgorithm&) = delete;

    // --- Set-up ---------------------------------------------------------
    // calibration_weight = 0 and the stabiliser forgets every face.
    void resetFace();
    // short_range: expression smoothing (window clamped to 3 … 15); else pose
    // and landmark smoothing (window clamped to 3 … 30).
    void configSmooth(float strength, int window, bool short_range);
    // LRU capacity of the stabiliser and the post-processor; returns 0.
    int SetLRUCapacity(int capacity);
    // Output selection over the 52 slots (empty requested: all). rebuild
    // re-records enabled_blendshapes and repacks the enabled and joint
    // profile bases; without it only the masked profile columns change.
    // false, object unchanged, unless blenshape_Mat_profile has 52 columns
    // (and, to rebuild, normalised_pca_basis_ROI_profile its rows).
    bool SetBlendshapeNames(const std::vector<int>& requested, bool rebuild);
    // The same over the 46 V3 components; needs a 46-column
    // blenshape_Mat_profile, a 52-column apple_blendshape_profile of its rows
    // and (to rebuild) a 46-column blendshape_basis.
    bool SetBlendshapeNames_V3(const std::vector<int>& requested, bool rebuild);

    // Point helpers on a shape column. A vertex outside the shape throws
    // std::out_of_range and a shape that is not a CV_32F column
    // std::invalid_argument, before anything is appended.
    // Appends the listed vertices.
    static void GetPtsFromMat(const cv::Mat& shape, const std::vector<int>& vertices, std::vector<cv::Point3f>& out);
    // Appends every vertex (rows / 3).
    static void GetPtsFromMat(const cv::Mat& shape, std::vector<cv::Point3f>& out);
    // Appends the listed vertices as (x, y, z, 1).
    static void GetPtsFromMat(const cv::Mat& shape, const std::vector<int>& vertices, std::vector<cv::Vec4f>& out);
    // out ← every vertex of the shape.
    static void SetPtsFromMat(const cv::Mat& shape, std::vector<cv::Point3f>& out);

    // --- Bundle loading (path: a directory prefix ending in "/") ----------
    // V3 bundle: check file, lists and model in "V3/", network files. Throws
    // ErrorType 6 when a dense matrix file cannot be opened and
    // std::runtime_error when a contour file cannot be; false (with a line on
    // standard error naming the file) for every other failure.
    bool InitData_V3(const std::string& path, VQFace3DStreamFactory factory, const std::vector<int>& requested);
    // V1 bundle, every file in the bundle directory; as InitData_V3.
    bool InitData(const std::string& path, VQFace3DStreamFactory factory, const std::vector<int>& requested);
    // Full-shape identity model with region lists; throws as InitData_V3.
    bool InitFullShapeData(const std::string& dir, VQFace3DStreamFactory factory);
    // Second expression-model family; throws ErrorType 6 for a missing matrix.
    bool InitBoLuData(const std::string& dir, VQFace3DStreamFactory factory);

    // The file through stream_factory when set, else a file stream. Never
    // null: prints "can't open <path>" and throws ErrorType 6 otherwise.
    std::unique_ptr<std::istream> getiStream(const std::string& path, unsigned mode);
    // The file opens for reading; else logs "<path> is not exist ".
    bool CheckFileExist(const std::string& path);
    // The first two words of the check file equal the accepted release tags.
    bool ChecMd5(const std::string& path);
    // subset_vertices ← the vertices of subset indices 0 … count − 1.
    bool getPointSubSetConfig(const std::string& path, int count);
    // positions ← rows with each vertex replaced by count++, the vertex
    // appended to profile.
    void GetContourLandmark(const std::vector<std::vector<int>>& rows, std::vector<std::vector<int>>& positions,
                            std::vector<int>& profile, int& count);
    // Rebuilds the 52-column profile expression matrix from its halves:
    // asymmetric left columns and their mirror images, symmetric half columns
    // on both sides. false, target unchanged, when a file is missing or does
    // not fit the target.
    bool UnzipBundle(const std::string& sym_names, const std::string& asym_names, const std::string& axis,
                     const std::string& sym_pairs, const std::string& sym_profile, const std::string& asym_profile,
                     cv::Mat& target);
    // The 52-column expansion of a 19-column V1 clip basis (zeros elsewhere);
    // empty for a clip of another column count.
    cv::Mat UnzipBlendMat(const cv::Mat& clip);
    // Render lists of a V1 bundle; false when a file is missing or too short.
    bool InitRenderConfig(const std::string& dir);

    // --- Expression weights -----------------------------------------------
    // Raw V3 weights reshaped for the current expression_level (46 values).
    std::vector<float> getRetargetedExpressionWeights_V3();
    // 46 components → 52 slots, then the mouth and eye corrections. pose:
    // pitch, yaw, roll, … (null reads as a frontal face).
    std::vector<float> remapAppleExpressionWeights_V3(const std::vector<float>& weights46, const float* pose);
    // V1 52-slot weights scaled, clamped and corrected.
    std::vector<float> remapAppleExpressionWeights(const std::vector<float>& weights52, const float* pose);
    // Moves lip raise, drop, roll and shrug into jawOpen by head yaw.
    void retargetAppleMouthWeights(std::vector<float>& weights52, const float* pose);
    // Sharpens the blinks (slots 22 and 42).
    void retargetAppleEyeWeights(std::vector<float>& weights52, const float* pose);
    // 52 slots → 46 components, reshaped as the forward path does.
    std::vector<float> getInvertRetargetExrpressionWeights(const std::vector<float>& weights52);
    // Kiss on V1 raw weights (52-slot order); false for fewer than 29.
    bool KissExpressDetect(const std::vector<float>& weights, int unused);
    // Kiss on V3 raw weights; false for fewer than 40.
    bool KissExpressDetect_V3(const std::vector<float>& weights, int unused);

    // --- V3 per-frame fits ------------------------------------------------
    // One frame of one face: 68, 83, 94, 106 or 256 landmarks in pixels of a
    // width x height image with a vertical field of view fov (degrees) →
    // pose_out (pitch, yaw, roll, tx, ty, tz), model_matrix (3 x 4 CV_32F)
    // and the fit state (weights, meshes, confidence, error, calibration).
    // false, before the stabiliser is fed, for another landmark count; false
    // when the five alignment landmarks admit no similarity. Callers check
    // the camera and finiteness first (the flat interface does).
    bool returnPoseProfileWithPerspective_V3(const std::vector<cv::Point2f>& points, int width, int height, float fov,
                                             float* pose_out, cv::Mat& model_matrix, FaceAlgoMeshType mesh_type,
                                             const VQFace3DWeightOverrides& overrides);
    // As above with the expression taken from the overrides (network
    // weights): a weighted shape fit on top of the face they make; the mesh
    // is always the mean.
    bool returnPoseProfileWithPerspective_Deep_V3(const std::vector<cv::Point2f>& points, int width, int height,
                                                  float fov, float* pose_out, cv::Mat& model_matrix,
                                                  const VQFace3DWeightOverrides& overrides, FaceAlgoMeshType mesh_type);
    // The constant tables of the network-assisted fit: 43 fitting landmarks
    // with their (x, y) residual weights, and 15 pose landmarks.
    void CombineIndexForDeep(std::vector<int>& fitting_landmarks, std::vector<int>& pose_landmarks,
                             std::vector<std::pair<float, float>>& residual_weights);
    // Does nothing; kept for hosts that call it.
    void ReFittingExpression(const cv::Mat&, const cv::Mat&, const std::vector<float>&, std::vector<float>&);

    // Landmarks in the 68-point layout; empty for a count other than 68, 83,
    // 94, 106 or 256.
    std::vector<cv::Point2f> ConvertFacePts68(const std::vector<cv::Point2f>& points);
    // Landmarks in the 83-point layout (94 and 256 converted, others
    // copied); also kept in last_points83.
    std::vector<cv::Point2f> ConvertFacePts83(const std::vector<cv::Point2f>& points);
    // Pitch, yaw, roll (degrees) of the shape's landmarks against the image
    // points by a weighted quaternion PnP; height is not read.
    std::vector<float> CalcEulerByQuat(const cv::Mat& shape, const std::vector<cv::Point2f>& points66,
                                       const std::vector<int>& vertices66, float focal, int cx, int cy, int height);
    // Overwrites weights[0] and [1] with the eye closures measured against
    // the model's open eyes (1 − observed / model lid ratio, at least 0).
    void calcEyeBlinkByEuler_V3(const std::vector<cv::Point2f>& aligned66, const std::vector<float>& shape_coeffs,
                                const std::vector<int>& vertices66, const cv::Mat& similarity,
                                const cv::Mat& model_matrix, float focal, float cx, float cy,
                                std::vector<float>& weights);
    // transform (4 x 4) times (x, y, z, 1) of each subset vertex, first three
    // components; empty without a subset. Throws std::out_of_range for a
    // subset vertex outside the mesh.
    std::vector<cv::Point3f> getSubSetPoints(const std::vector<cv::Point3f>& mesh, const cv::Mat& transform);
    static std::vector<cv::Vec2f> ConvertPointToVec(const std::vector<cv::Point2f>& points);
    static std::vector<cv::Point2f> ConvertVecToPoint(const std::vector<cv::Vec2f>& vectors);
    static std::vector<cv::Vec4f> ConvertPointToVec4(const std::vector<cv::Point3f>& points, float w);
    // Row i of the preallocated column ← values[i]; throws std::out_of_range
    // when the column is shorter.
    static void SetVectorToMat(const std::vector<float>& values, cv::Mat& column);
    // Blink per lid list [l0, l1, l2, l3]: 1 − min((d(l3, l1) + d(l2, l0)) /
    // reference · 0.5 / scale, 1). Throws std::out_of_range for a point
    // outside the list.
    static void CalcEyeBlinkFromPts(const std::vector<cv::Point2f>& points, const std::vector<int>& first,
                                    const std::vector<int>& second, float scale, float reference, float& first_blink,
                                    float& second_blink);

    // --- V1 per-frame fits -------------------------------------------------
    // The V1 model's fit (52-slot weights): as returnPoseProfileWithPerspective_V3
    // with the V1 ridges, confidence and meshes and without the blink-shape
    // fits; flag is not read. false as there.
    bool returnPoseProfileWithPerspective(const std::vector<cv::Point2f>& points, int width, int height, float fov,
                                          float* pose_out, cv::Mat& model_matrix, FaceAlgoMeshType mesh_type, bool flag,
                                          const VQFace3DWeightOverrides& overrides);
    // As returnPoseProfileWithPerspective_Deep_V3 with each override written
    // at its slot number.
    bool returnPoseProfileWithPerspective_Deep(const std::vector<cv::Point2f>& points, int width, int height, float fov,
                                               float* pose_out, cv::Mat& model_matrix,
                                               const VQFace3DWeightOverrides& overrides, FaceAlgoMeshType mesh_type);
    // Slots 22/42 (blink) and 39/51 (wide) from the lid ratios of points66
    // against the model's open eyes; slots 2 and 3 ← 0.
    void calcEyeBlinkByEuler(const std::vector<cv::Point2f>& points66, const std::vector<float>& shape_coeffs,
                             const std::vector<int>& vertices66, const cv::Mat& similarity, const cv::Mat& model_matrix,
                             float focal, float cx, float cy, std::vector<float>& weights);
    // Vertices of mean + basis_a·coeffs_a (+ basis_b·coeffs_b when coeffs_b is
    // not empty), y and z shifted by the model centre. Throws
    // std::invalid_argument when the sizes do not fit.
    std::vector<cv::Point3f> blendFace(cv::Mat& mean, cv::Mat& basis_a, cv::Mat& basis_b, std::vector<float>& coeffs_a,
                                       std::vector<float>& coeffs_b);
    std::vector<cv::Point3f> blendFace(cv::Mat& mean, cv::Mat& basis, std::vector<float>& coeffs);
    // result ← camera_image⁻¹ · T · U · projection: the camera estimated in the
    // aligned frame back in the image (U the alignment's inverse). 3 x 3
    // CV_32F matrices and a 3-row CV_32F projection, else
    // std::invalid_argument.
    void revertProjMatrixAlign(float x, float y, const cv::Mat& alignment, const cv::Mat& camera_aligned,
                               const cv::Mat& camera_image, const cv::Mat& projection, cv::Mat& result);

    // --- Legacy orthographic optimisers (V1 models; they rewrite the
    // process-wide Global_params, so never run two at once) ----------------
    // Pose, shape and expression through a scaled orthographic camera with
    // contour updates and region refits. out ← pitch, yaw, roll (radians),
    // scale, tx, ty. Empty result, nothing changed, unless the expression
    // basis has the 52 slot columns.
    std::vector<float> ReturnPose_profile_optimize(float* out, const std::vector<cv::Point2f>& landmarks, int width,
                                                   int height, int iterations, BlendshapeFittingType fitting_type,
                                                   BlendshapeFittingType mesh_type);
    // The same on the 68-landmark sub-model with stabilised landmarks and a
    // smoothed pose.
    std::vector<float> ReturnPose2_optimize_49_regionbased(float* out, const std::vector<cv::Point2f>& landmarks,
                                                           int width, int height, int iterations,
                                                           BlendshapeFittingType fitting_type,
                                                           BlendshapeFittingType mesh_type);
    // Second family: identity then expression fitted to 3D targets (one per
    // index entry); mesh ← the dense shape. Returns the family expression
    // coefficients; empty, nothing written, for too few targets or index
    // entries, too few identity columns or a mesh of another vertex count.
    std::vector<float> ReturnPosebolu(std::vector<cv::Point3f>& mesh, const std::vector<cv::Point3f>& targets, int mode,
                                      bool with_expression);
    // mean + identity basis · identity_coeffs as points; expression_coeffs is
    // not read. Throws std::invalid_argument for a coefficient column that
    // does not fit.
    std::vector<cv::Point3f> Reconsitutionbolu(const cv::Mat& expression_coeffs, const cv::Mat& identity_coeffs);
    // Head axes of a 3 x 3 rotation from (120, 120): x blue, y green, z red
    // in BGR order, each length long.
    void drawPose(cv::Mat& image, const cv::Mat& rotation, float length);

    // --- Identity and scalar state ---------------------------------------
    std::string commit_time = "2022-03-08.11";
    std::string version = "4.1.5.4";
    float offset_y = 0.f;
    float offset_z = 0.f;
    bool is_V3 = false;
    FaceModelKind model_kind = FaceModelKind::None;
    // Lid-ratio scale of the legacy optimisers' blinks.
    float eye_scale = 1.f;
    float calibration_weight = 0.f;
    float fit_confidence = 0.f;
    float landmark_error = 0.f;
    int expression_level = 1;
    bool calibrate_requested = false;
    bool external_weights = false;
    std::string bundle_path;
    // Device the loaders create the expression network on.
    krni::DeviceType network_device = krni::DEVICE_ARM;

    // --- Name tables -------------------------------------------------------
    std::map<int, std::string> blendshape_names;
    std::map<int, int> v3_index_to_slot;
    std::map<int, int> column_to_slot;
    std::map<int, int> slot_to_column;

    // --- Owned objects -----------------------------------------------------
    VQFace3DPointsStable* points_stable = nullptr;
    VQFace3DPostprocess* post_processor = nullptr;
    VQFace3DKrn* deep_face = nullptr;
    VQFace3DStreamFactory stream_factory;

    // --- Model data --------------------------------------------------------
    cv::Mat mean;
    cv::Mat normalise_pca_basis;
    cv::Mat rescaled_all_pca_basis;
    cv::Mat nose_diff;
    cv::Mat identity_coefficients;
    cv::Mat mean_profile;
    cv::Mat normalised_pca_basis_ROI_profile;
    cv::Mat landmark_mean;
    cv::Mat landmark_basis;
    cv::Mat blendshape_46;
    std::vector<cv::Mat> blendshape_columns;
    cv::Mat blendshape_basis;
    cv::Mat blendshape_selected;
    cv::Mat blenshape_id_bolu;
    cv::Mat blenshape_Mat_profile;
    cv::Mat apple_blendshape_profile;
    cv::Mat blenshape_profile_masked;
    cv::Mat blenshape_profile_full;
    cv::Mat blenshape_profile_enabled;
    cv::Mat joint_profile_basis_enabled;
    cv::Mat joint_profile_basis;

    // --- Lists -------------------------------------------------------------
    std::vector<int> landmark_vertex_ids;
    std::vector<int> fixed_landmark_ids;
    std::vector<int> fixed_landmark_vertices;
    std::vector<int> fixed_landmark_order;
    std::vector<int> contour_landmarks_a;
    std::vector<int> contour_landmarks_b;
    std::vector<int> contour_numbers_a;
    std::vector<int> contour_numbers_b;
    std::vector<int> profile_vertex_ids;
    std::vector<int> profile_vertex_order;
    std::vector<std::vector<int>> left_contour_rows;
    std::vector<std::vector<int>> right_contour_rows;
    std::vector<std::vector<int>> left_contour_positions;
    std::vector<std::vector<int>> right_contour_positions;
    std::vector<int> subset_vertices;
    std::vector<float> uv_coords;
    std::vector<float> uv_coords_head;
    std::vector<int> triangle_ids;
    std::vector<int> triangle_ids_head;
    std::vector<int> render_vertex_ids;
    std::vector<int> enabled_blendshapes;
    std::vector<float> expression_weights;
    std::vector<cv::Point3f> mesh_vertices;
    std::vector<cv::Point3f> landmark_points;
    std::vector<cv::Point3f> mean_vertices;
    // Full-shape region lists and weights.
    std::vector<int> up;
    std::vector<int> down;
    std::vector<int> forhead;
    std::vector<int> up_down_share;
    std::vector<int> eye;
    std::vector<int> exclude_eye;
    std::vector<int> eye_share;
    std::vector<float> weights;
    std::vector<float> eye_weights;

    // --- Working state of the per-frame fits, zero after loading -----------
    // Columns of 3N rows (dense mesh).
    std::vector<cv::Mat> mesh_work;
    // Columns of 3 x landmark count rows.
    std::vector<cv::Mat> landmark_work;
    // Columns of 3P rows (profile vertices).
    std::vector<cv::Mat> profile_work;
    // The expression basis at the landmark rows.
    cv::Mat landmark_blendshape_basis;
    std::vector<float> identity_coefficient_list;
    // The fitted profile shape (3P x 1) and dense mesh (3N x 1) of the last
    // frame.
    cv::Mat current_profile;
    cv::Mat current_mesh;
    // The neutral face of the calibration.
    std::vector<float> reference_identity_coefficients;
    std::vector<float> reference_expression_weights;
    // Legacy optimisers: the last fitted 2D landmarks, their mesh vertices,
    // and the projected mesh of the sub-model fit.
    std::vector<cv::Point2f> last_fitted_landmarks;
    std::vector<int> fitted_landmark_vertices;
    std::vector<cv::Point3f> projected_mesh;
    // Second family's fitted expression coefficients.
    std::vector<float> family_expression_coefficients;
    // The landmarks of the last ConvertFacePts83.
    std::vector<cv::Point2f> last_points83;
};

// |points[i] − points[j]| over the (x, y) distance of the shape's vertices
// i and j.
float __AlignPtsByEye(const std::vector<cv::Point2f>& points, const cv::Mat& shape, int i, int j);

#endif  // NIMBO_3DFACELIB_FACEALGORITHM_H_
