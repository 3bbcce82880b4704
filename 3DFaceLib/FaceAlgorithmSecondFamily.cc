/*
 * Fits a face directly to 3D target points, rebuilds a face from stored identity coefficients, and
 * draws head axes on an image. The fit runs in stages that depend on each other: identity on all
 * targets, a second identity fit on the inner face, limits on a few coefficients, then expression
 * on top of the resulting neutral face. The fit leaves its mesh and coefficients in the object,
 * while the rebuild takes its coefficients as an argument and uses just the mean and the identity
 * basis.
 */
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "3DFaceLib/ExpressionFit.h"
#include "3DFaceLib/FaceAlgorithm.h"
#include "3DFaceLib/FaceAlgorithmFrame.h"

// The second expression-model family (3D targets, no camera) and the head
// axis drawing aid.

using VQFace3DFrame::Compose;

namespace {

// Identity columns refitted on the inner-face targets alone: nose, eyes and
// mouth shape the identity more than the outline does.
const std::vector<int> kBoluInnerIdentityColumns = {13, 14, 15, 16, 21, 22, 23, 24, 59,
                                                    60, 61, 62, 63, 64, 65, 66, 32, 33};
// Targets 53 to 169 form the inner face, 117 points in all.
constexpr int kBoluInnerFirst = 53;
constexpr int kBoluTargetCount = 170;
// One more than 66, the highest column in the inner list.
constexpr int kBoluIdentityColumnsNeeded = 67;
constexpr float kBoluIdentityRidge = 2.f;
constexpr float kBoluInnerRidge = 1.f;
constexpr float kBoluExpressionRidge = 3.f;
constexpr float kPoseAxisOrigin = 120.f;

std::vector<float> ColumnValues(const cv::Mat& column) {
    cv::Mat c;
    column.convertTo(c, CV_32F);
    return std::vector<float>(c.begin<float>(), c.end<float>());
}

}  // namespace

// Returns the expression coefficients, or an empty vector if sizes do not match. That check comes
// before any write, so a rejected call leaves the mesh and the stored fit as they were. The mesh
// must already hold one point per model vertex.
std::vector<float> FaceAlgorithm::ReturnPosebolu(std::vector<cv::Point3f>& mesh,
                                                 const std::vector<cv::Point3f>& targets, int, bool with_expression) {
    const size_t n = size_t(mean.rows / 3);
    if (targets.size() < size_t(kBoluTargetCount) || targets.size() != landmark_vertex_ids.size() ||
        blenshape_id_bolu.cols < kBoluIdentityColumnsNeeded || blendshape_basis.rows != mean.rows || mean.empty() ||
        mesh.size() != n)
        return {};
    std::printf("\n");
    std::vector<float> shape =
        FitExpressionBlendshapeforbolu(mean, blenshape_id_bolu, targets, landmark_vertex_ids, kBoluIdentityRidge);

    cv::Mat inner_basis(blenshape_id_bolu.rows, int(kBoluInnerIdentityColumns.size()), CV_32F);
    for (size_t k = 0; k < kBoluInnerIdentityColumns.size(); ++k)
        blenshape_id_bolu.col(kBoluInnerIdentityColumns[k]).copyTo(inner_basis.col(int(k)));
    // Targets and vertex ids are cut with the same bounds, which keeps each target paired with its
    // vertex.
    const std::vector<cv::Point3f> inner_targets(targets.begin() + kBoluInnerFirst, targets.begin() + kBoluTargetCount);
    const std::vector<int> inner_ids(landmark_vertex_ids.begin() + kBoluInnerFirst,
                                     landmark_vertex_ids.begin() + kBoluTargetCount);
    const std::vector<float> inner =
        FitExpressionBlendshapeforbolu(mean, inner_basis, inner_targets, inner_ids, kBoluInnerRidge);
    // The inner fit also started from the mean, so its values replace the earlier ones and are not
    // added to them; inner[0] goes to shape[13].
    for (size_t k = 0; k < inner.size(); ++k) shape[size_t(kBoluInnerIdentityColumns[k])] = inner[k];

    // Keeps the face width, chin and jaw inside what the training faces span.
    if (shape[0] < -1.f) shape[0] = -0.8f;
    // Values past a limit land a little inside it, so 1.3 becomes 0.98 while exactly 1 stays. A
    // negative coefficient 29 is only reduced, from -0.5 to -0.05.
    if (shape[3] > 1.f) shape[3] = 0.98f;
    if (shape[29] < 0.f) shape[29] /= 10.f;

    // Built after the limits, so the expression fit works against the identity that is finally
    // stored.
    const cv::Mat base = Compose(mean, blenshape_id_bolu, shape);
    std::vector<float> expression =
        FitExpressionBlendshapeforbolu(base, blendshape_basis, targets, landmark_vertex_ids, kBoluExpressionRidge);
    // Without expression the mesh stays neutral, but the coefficients are still stored and
    // returned.
    current_mesh = with_expression ? Compose(base, blendshape_basis, expression) : base;
    identity_coefficient_list = shape;
    family_expression_coefficients = expression;
    fitted_landmark_vertices = landmark_vertex_ids;
    const float* d = current_mesh.ptr<float>(0);
    for (size_t v = 0; v < n; ++v) mesh[v] = cv::Point3f(d[3 * v], d[3 * v + 1], d[3 * v + 2]);
    return expression;
}

// Expects one coefficient per identity column, in a single-channel column. Other depths are
// accepted, as ColumnValues converts them to float.
std::vector<cv::Point3f> FaceAlgorithm::Reconsitutionbolu(const cv::Mat&, const cv::Mat& identity_coeffs) {
    if (identity_coeffs.cols != 1 || identity_coeffs.rows != blenshape_id_bolu.cols || identity_coeffs.channels() != 1)
        throw std::invalid_argument("identity coefficients must be a column of the identity basis' columns");
    const cv::Mat dense = Compose(mean, blenshape_id_bolu, ColumnValues(identity_coeffs));
    std::vector<cv::Point3f> out;
    SetPtsFromMat(dense, out);
    return out;
}

void FaceAlgorithm::drawPose(cv::Mat& image, const cv::Mat& rotation, float length) {
    if (rotation.rows != 3 || rotation.cols != 3 || rotation.channels() != 1)
        throw std::invalid_argument("drawPose needs a 3 x 3 rotation");
    cv::Mat R;
    rotation.convertTo(R, CV_32F);
    // Columns are the origin and the ends of the x, y and z axes. The y end is negated because
    // image rows grow downwards.
    const cv::Mat axes = (cv::Mat_<float>(3, 4) << 0, length, 0, 0, 0, 0, -length, 0, 0, 0, 0, -length);
    // Dropping the third rotation row projects without perspective, and the offset puts the origin
    // at pixel (120, 120). With an identity rotation and length 50, x ends at (170, 120), y at
    // (120, 70), and z falls on the origin.
    const cv::Mat P = R.rowRange(0, 2) * axes + kPoseAxisOrigin;
    auto at = [&](int c) { return cv::Point(int(P.at<float>(0, c)), int(P.at<float>(1, c))); };
    const cv::Scalar colours[3] = {cv::Scalar(255, 0, 0), cv::Scalar(0, 255, 0), cv::Scalar(0, 0, 255)};
    for (int c = 1; c <= 3; ++c) cv::line(image, at(0), at(c), colours[c - 1], 2, cv::LINE_8, 0);
}
