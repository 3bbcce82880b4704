/*
 * Holds the steps shared by the landmark fits, working on a per-frame Frame and the persistent
 * FaceAlgorithm. AlignFrame and SetCamera prepare the points and camera, ResetFitState clears the
 * previous result, and UpdateContour ties the 66 landmarks to mesh vertices for the current pose.
 * Compose and ShapePoints turn coefficients into shapes and points. FinishFrame runs once the fit
 * is done and derives the mesh points, landmark error, blinks, smoothed weights and output pose
 * from it.
 */
#include "3DFaceLib/FaceAlgorithmFrame.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "3DDeepLib/VQFace3DPreprocess.h"
#include "3DFaceLib/CameraMatrix.h"
#include "3DFaceLib/FaceAlgorithm.h"
#include "3DFaceLib/FittingFace.h"
#include "3DFaceLib/OccludingContour.h"
#include "3DFaceLib/VQFace3DMatrix.h"
#include "3DFaceLib/VQFace3DPointsStable.h"

namespace VQFace3DFrame {

namespace {

// Landmarks 36, 45, 30, 48, 54 (eye corners, nose tip, mouth corners) and
// where the alignment puts them in its 256 x 256 frame.
constexpr int kAlignmentLandmarks[5] = {36, 45, 30, 48, 54};
// Entries pair one to one with kAlignmentLandmarks: the eyes sit at 0.2 of the frame height, the
// nose at its centre and the mouth at 0.8.
const cv::Point2f kAlignmentTemplate[5] = {
    {51.2f, 51.2f}, {204.8f, 51.2f}, {128.0f, 128.0f}, {76.8f, 204.8f}, {179.2f, 204.8f}};

// The first contour position each side fills, with its side value.
constexpr int kLeftContourFirst = 0;
// The left side thus owns positions 0 to 7, the chin 8, the right side 9 to 16 and the fixed
// landmarks all from 17.
constexpr int kRightContourFirst = 9;
constexpr int kChinPosition = 8;
constexpr int kFixedFirstPosition = 17;

// A shape is one continuous column of x, y, z triples, so vertex p starts at element 3p.
cv::Point3f ShapePoint(const cv::Mat& shape, int p) {
    const float* s = shape.ptr<float>(0);
    return cv::Point3f(s[3 * p], s[3 * p + 1], s[3 * p + 2]);
}

// Candidates are judged on the mean profile, so between passes the choice changes through the pose
// in M and not through the fitted shape.
void ContourSide(FaceAlgorithm& fa, Frame& frame, const cv::Mat& M, float side,
                 const std::vector<std::vector<int>>& candidates, int first) {
    std::vector<int> chosen;
    getOccludingContourIndex(fa.mean_profile, M, side, candidates, chosen);
    // A bundle with more contour rows than slots fills what fits.
    for (size_t k = 0; k < chosen.size() && first + k < frame.vertices66.size(); ++k)
        frame.vertices66[first + k] = chosen[k];
}

}  // namespace

// fov is the full vertical angle in degrees, and dividing by 360 gives half of it in radians. A
// height of 480 with a fov of 90 gives 240 / tan(45 degrees) = 240.
float FocalLength(int height, float fov) {
    const float cy = float(int(height * 0.5));
    return float(double(cy) / std::tan(double(fov) * CV_PI / 360.0));
}

void SetCamera(Frame& frame, int width, int height, float fov) {
    frame.cx = float(int(width * 0.5));
    frame.cy = float(int(height * 0.5));
    frame.f = FocalLength(height, fov);
    frame.K = (cv::Mat_<float>(3, 3) << frame.f, 0.f, frame.cx, 0.f, frame.f, frame.cy, 0.f, 0.f, 1.f);
}

cv::Mat AlignmentSimilarity(const std::vector<cv::Point2f>& points68) {
    if (points68.size() != size_t(kLandmarks68)) return cv::Mat();
    std::vector<cv::Point2f> src, dst(std::begin(kAlignmentTemplate), std::end(kAlignmentTemplate));
    for (int n : kAlignmentLandmarks) src.push_back(points68[size_t(n)]);
    cv::Mat T = VQFace3D::similarTransform(src, dst);
    // An empty matrix is the failure signal AlignFrame tests for; it also covers NaN and infinite
    // entries, which would otherwise spread into each aligned point.
    if (T.empty() || cv::checkRange(T) == false) return cv::Mat();
    return T;
}

bool AlignFrame(Frame& frame) {
    const cv::Mat T = AlignmentSimilarity(frame.stable68);
    if (T.empty()) return false;
    frame.S = cv::Mat::eye(3, 3, CV_32F);
    // Only the top two rows are written, so the last row stays 0, 0, 1 from the identity.
    T.rowRange(0, 2).convertTo(frame.S.rowRange(0, 2), CV_32F);
    const float* s = frame.S.ptr<float>(0);
    frame.aligned66.clear();
    frame.image66.clear();
    for (int i = 0; i < kLandmarks68; ++i) {
        // Dropping 60 and 64 moves later landmarks down: 61 to 63 become 60 to 62, and 65 to 67
        // become 63 to 65. Both lists skip the same points and so share one index.
        if (i == 60 || i == 64) continue;
        const cv::Point2f& p = frame.stable68[size_t(i)];
        frame.aligned66.emplace_back(s[0] * p.x + s[1] * p.y + s[2], s[3] * p.x + s[4] * p.y + s[5]);
        frame.image66.push_back(p);
    }
    return true;
}

void ResetFitState(FaceAlgorithm& fa, const cv::Mat& start) {
    fa.identity_coefficient_list.assign(size_t(fa.normalised_pca_basis_ROI_profile.cols), 0.f);
    // The working columns the other pipelines share start each frame at 0.
    if (!fa.identity_coefficients.empty()) fa.identity_coefficients.setTo(0.f);
    for (cv::Mat& m : fa.profile_work) m.setTo(0.f);
    // Sized by the unmasked profile basis; the fits take the length of their full weight list from
    // here.
    fa.expression_weights.assign(size_t(fa.blenshape_Mat_profile.cols), 0.f);
    fa.current_profile = start.clone();
}

void UpdateContour(FaceAlgorithm& fa, Frame& frame) {
    cv::Mat V = cv::Mat::eye(4, 4, CV_32F);
    frame.model_matrix.copyTo(V.rowRange(0, 3));
    // The image centre joins the translation and S is then applied in x and y only, so M takes a
    // vertex to the aligned frame with its depth kept.
    V.at<float>(0, 3) += frame.cx;
    V.at<float>(1, 3) += frame.cy;
    cv::Mat A = cv::Mat::eye(4, 4, CV_32F);
    frame.S(cv::Rect(0, 0, 2, 2)).copyTo(A(cv::Rect(0, 0, 2, 2)));
    A.at<float>(0, 3) = frame.S.at<float>(0, 2);
    A.at<float>(1, 3) = frame.S.at<float>(1, 2);
    const cv::Mat M = cv::Mat(A * V).rowRange(0, 3);
    // The order of these writes matters. A left side with more than eight entries runs on into
    // position 8 and beyond, and the right side, chin and fixed landmarks then overwrite the
    // positions they fill.
    ContourSide(fa, frame, M, -1.f, fa.left_contour_positions, kLeftContourFirst);
    ContourSide(fa, frame, M, 1.f, fa.right_contour_positions, kRightContourFirst);
    const std::vector<int>& order = fa.fixed_landmark_order;
    if (!order.empty()) frame.vertices66[kChinPosition] = order[0];
    // order[1] goes to position 17 and order[49] to 65, so 50 entries fill the list and further
    // ones are ignored.
    for (size_t k = 1; k < order.size() && kFixedFirstPosition + k - 1 < frame.vertices66.size(); ++k)
        frame.vertices66[kFixedFirstPosition + k - 1] = order[k];
}

// The larger turn beyond 10, regardless of sign: g = {-14, 6} gives 4, and anything within 10
// gives 0.
double TurnExcess(const std::vector<float>& g) {
    return std::max(std::max(std::fabs(double(g[0])), std::fabs(double(g[1]))) - 10.0, 0.0);
}

cv::Mat Compose(const cv::Mat& base, const cv::Mat& basis, const std::vector<float>& coefficients) {
    cv::Mat out = base.clone();
    // No basis columns or no coefficients means no offset, so a plain copy is returned before the
    // size checks could throw.
    if (basis.cols == 0 || coefficients.empty()) return out;
    if (base.type() != CV_32F || basis.type() != CV_32F || base.cols != 1 || basis.rows != base.rows ||
        size_t(basis.cols) != coefficients.size())
        throw std::invalid_argument("base + basis * coefficients does not fit");
    // OpenCV hands a matrix-vector product of a mesh basis to a slow
    // general product; Eigen's is a tight loop.
    using RowMajor = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    // The stride comes from the matrix, so a basis that is a view into a wider one is read
    // correctly.
    const Eigen::Map<const RowMajor, 0, Eigen::OuterStride<>> B(basis.ptr<float>(), basis.rows, basis.cols,
                                                                Eigen::OuterStride<>(basis.step1()));
    const Eigen::Map<const Eigen::VectorXf> c(coefficients.data(), Eigen::Index(coefficients.size()));
    // noalias skips a temporary, which is valid because out is a fresh clone that overlaps neither
    // factor.
    Eigen::Map<Eigen::VectorXf>(out.ptr<float>(), out.rows).noalias() += B * c;
    return out;
}

std::vector<cv::Point3f> ShapePoints(const cv::Mat& shape, const std::vector<int>& positions) {
    std::vector<cv::Point3f> out;
    FaceAlgorithm::GetPtsFromMat(shape, positions, out);
    return out;
}

void FinishFrame(FaceAlgorithm& fa, Frame& frame, float* pose_out, cv::Mat& model_matrix, int height,
                 EyeBlinkRule blink) {
    const int n = fa.current_mesh.rows / 3;
    fa.mesh_vertices.resize(size_t(n));
    for (int v = 0; v < n; ++v) {
        const cv::Point3f p = ShapePoint(fa.current_mesh, v);
        fa.mesh_vertices[size_t(v)] = cv::Point3f(p.x, p.y - fa.offset_y, p.z - fa.offset_z);
    }
    fa.landmark_points.clear();
    for (int p : frame.vertices66) {
        const cv::Point3f q = ShapePoint(fa.current_profile, p);
        fa.landmark_points.emplace_back(q.x, q.y - fa.offset_y, q.z - fa.offset_z);
    }
    const cv::Point2f c(frame.cx, frame.cy);
    // Uses the profile without the offsets subtracted, since model_matrix was solved against those
    // coordinates.
    fa.landmark_error = fitShapeWithPerspective_nme(fa.current_profile, frame.aligned66, frame.vertices66, frame.S,
                                                    frame.model_matrix, frame.f, c);
    if (blink == EyeBlinkRule::V3Aligned)
        fa.calcEyeBlinkByEuler_V3(frame.aligned66, fa.identity_coefficient_list, frame.vertices66, frame.S,
                                  frame.model_matrix, frame.f, frame.cx, frame.cy, fa.expression_weights);
    else
        fa.calcEyeBlinkByEuler(blink == EyeBlinkRule::V1Image ? frame.image66 : frame.aligned66,
                               fa.identity_coefficient_list, frame.vertices66, frame.S, frame.model_matrix, frame.f,
                               frame.cx, frame.cy, fa.expression_weights);
    // The blinks are computed first so that smoothing covers them too; the result goes through a
    // separate vector because the input is the member itself.
    std::vector<float> smoothed;
    fa.points_stable->inputFaceExpWeights(fa.expression_weights, smoothed);
    fa.expression_weights = smoothed;
    std::vector<float> pose6;
    fa.points_stable->inputFacePose(frame.g, pose6);
    // The translation carries the offsets taken off mesh_vertices, so both must use the same
    // offset_y and offset_z.
    const cv::Mat placed = _VQFace3D_mat4MakeTranslate(0.f, fa.offset_y, fa.offset_z) * VQFace3D_mat4FromPose(pose6);
    model_matrix = cv::Mat(placed.t()).rowRange(0, 3).clone();
    const std::vector<float> eu = fa.CalcEulerByQuat(fa.current_profile, frame.image66, frame.vertices66, frame.f,
                                                     int(frame.cx), int(frame.cy), height);
    // The angles replace the first three pose values only after the matrix has been built from
    // them. pose_out must have room for six floats.
    for (int i = 0; i < 3; ++i) pose6[size_t(i)] = eu[size_t(i)];
    for (int i = 0; i < 6; ++i) pose_out[i] = pose6[size_t(i)];
}

}  // namespace VQFace3DFrame
