#ifndef NIMBO_3DFACELIB_FACEALGORITHMFRAME_H_
#define NIMBO_3DFACELIB_FACEALGORITHMFRAME_H_

#include <opencv2/core.hpp>
#include <vector>

class FaceAlgorithm;

// Steps shared by the landmark-only and the network-assisted V3 fits of
// FaceAlgorithm: camera, five-point alignment, contour correspondences and
// the common tail (mesh, error, blinks, smoothing, pose output).
namespace VQFace3DFrame {

constexpr int kLandmarks68 = 68;
constexpr int kLandmarks66 = 66;
// A repeated face (mean jitter weight at least this) starts from the last
// smoothed pose instead of a weak-perspective one.
constexpr float kJitterForLastPose = 0.4f;

// The working values of one frame.
struct Frame {
    std::vector<cv::Point2f> stable68;
    // Landmarks without 60 and 64: in the 256 x 256 alignment frame, and as
    // given in the image.
    std::vector<cv::Point2f> aligned66;
    std::vector<cv::Point2f> image66;
    cv::Mat S;  // 3 x 3 CV_32F similarity onto the alignment frame
    float cx = 0.f;
    float cy = 0.f;
    float f = 0.f;
    cv::Mat K;  // 3 x 3 CV_32F camera
    std::vector<float> g;
    cv::Mat model_matrix;  // 3 x 4 CV_32F
    std::vector<int> vertices66;
    float jitter = 0.f;
};

// Focal length of a vertical field of view (degrees) over half the height,
// truncated to whole pixels like the principal point (so 0 for one row);
// computed in double, stored as float.
float FocalLength(int height, float fov);
// cx, cy, f and K of a width x height image.
void SetCamera(Frame& frame, int width, int height, float fov);
// S from landmarks 36, 45, 30, 48, 54 of stable68 and the 66-point lists;
// false when the five points admit no similarity.
bool AlignFrame(Frame& frame);
// The similarity of five 68-point landmarks onto the template; empty when
// none exists.
cv::Mat AlignmentSimilarity(const std::vector<cv::Point2f>& points68);
// Per-frame state back to a fit from start (a profile shape column): zero
// identity coefficients and expression weights, current_profile = start.
void ResetFitState(FaceAlgorithm& fa, const cv::Mat& start);
// vertices66 from the occluding contour under the current pose and the fixed
// landmark order.
void UpdateContour(FaceAlgorithm& fa, Frame& frame);
// a = max(max(|pitch|, |yaw|) − 10, 0) of the current pose.
double TurnExcess(const std::vector<float>& g);
// Points of a shape column at the listed profile positions.
std::vector<cv::Point3f> ShapePoints(const cv::Mat& shape, const std::vector<int>& positions);
// base + basis·coefficients as a new CV_32F column; base alone when there
// are no columns or no coefficients. Throws std::invalid_argument when the
// sizes do not match.
cv::Mat Compose(const cv::Mat& base, const cv::Mat& basis, const std::vector<float>& coefficients);
// The entries at the listed indices.
template <typename T>
std::vector<T> Pick(const std::vector<T>& values, const std::vector<int>& indices) {
    std::vector<T> out;
    out.reserve(indices.size());
    for (int i : indices) out.push_back(values.at(size_t(i)));
    return out;
}
// The geometric eye blink of the common tail: the V3 one on the aligned
// landmarks, or the V1 one (blink and wide slots) on the image or aligned
// landmarks.
enum class EyeBlinkRule {
    V3Aligned,
    V1Image,
    V1Aligned,
};
// From the shifted mesh on: mesh_vertices and landmark_points, landmark
// error, geometric blinks, smoothing, final model matrix and pose_out.
void FinishFrame(FaceAlgorithm& fa, Frame& frame, float* pose_out, cv::Mat& model_matrix, int height,
                 EyeBlinkRule blink = EyeBlinkRule::V3Aligned);

}  // namespace VQFace3DFrame

#endif  // NIMBO_3DFACELIB_FACEALGORITHMFRAME_H_
