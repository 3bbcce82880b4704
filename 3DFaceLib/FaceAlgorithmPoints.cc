/*
 * Brings landmark sets of several sizes to common layouts and compares them with the fitted face
 * model. The layout converters choose a route by point count, since a plain vector carries no
 * layout tag. The pose solver and the two model-based blink methods take the 66-point layout with
 * a parallel vertex table, so landmark k and vertices66[k] describe the same spot. Both blink
 * methods share EyeClosures, which projects an open-eyed model with the caller's camera and
 * compares lid openings; they differ in the weight slots they clear and write. last_points83 keeps
 * the latest result of ConvertFacePts83.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "3DFaceLib/CameraMatrix.h"
#include "3DFaceLib/FaceAlgorithm.h"
#include "3DFaceLib/FaceAlgorithmFrame.h"
#include "3DFaceLib/FaceAlgorithmTables.h"
#include "3DFaceLib/FittingFace.h"
#include "3DFaceLib/LandmarkLayouts.h"

// Landmark layouts, point helpers and the two geometric measurements of the
// V3 fits: Euler angles by a weighted quaternion PnP and eye closure.

namespace {

// Euler weight groups over the 66-point layout: the inner face counts in
// both directions, the brow ridge and the contour only vertically (second
// group) or horizontally (third group); the contour falls in both.
const int kEulerBothAxes[] = {48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 29, 30, 33, 39, 38, 37,
                              36, 41, 40, 42, 43, 44, 45, 46, 47, 18, 19, 20, 21, 22, 23, 24, 25};
// Landmarks 17, 26 and 60 to 65 are in none of the three groups, so 58 points take part in the
// angle fit.
const int kEulerLowX[] = {27, 28, 0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16};
const int kEulerLowY[] = {8, 31, 35, 32, 34, 0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr float kEulerLowWeight = 0.1f;

// Eye measurement points of the 66-point layout: upper and lower lid twice,
// then the corners, first for landmarks 42 … 47, then for 36 … 41.
const std::vector<int> kEyePositions = {43, 47, 44, 46, 45, 42, 38, 40, 37, 41, 36, 39};
constexpr int kEyeComponentCount = 14;
constexpr double kEyeRatioGuard = 0.0001;

double Distance(const cv::Point2f& a, const cv::Point2f& b) {
    return std::hypot(double(a.x - b.x), double(a.y - b.y));
}

// Half the two lid openings over the corner distance, of points o … o + 5.
double LidRatio(const std::vector<cv::Point2f>& p, int o) {
    // Lid openings of 4 and 6 with corners 20 apart give 0.5 * 10 / 20.0001, about 0.25. The guard
    // keeps the division finite when both corners coincide.
    return 0.5 * (Distance(p[size_t(o + 1)], p[size_t(o)]) + Distance(p[size_t(o + 3)], p[size_t(o + 2)])) /
           (Distance(p[size_t(o + 5)], p[size_t(o + 4)]) + kEyeRatioGuard);
}

// Rows 3p … 3p + 2 of m for each position, stacked.
cv::Mat GatherRows(const cv::Mat& m, const std::vector<int>& positions) {
    cv::Mat out(3 * int(positions.size()), m.cols, CV_32F);
    for (size_t k = 0; k < positions.size(); ++k) {
        const int p = positions[k];
        // Position p needs rows 3p to 3p + 2, so a matrix of 300 rows accepts positions 0 to 99.
        if (p < 0 || 3 * p + 2 >= m.rows) throw std::out_of_range("profile position outside the shape");
        m.rowRange(3 * p, 3 * p + 3).copyTo(out.rowRange(3 * int(k), 3 * int(k) + 3));
    }
    return out;
}

}  // namespace

// A point count without a case yields an empty vector, not an exception, so test the size of the
// result before indexing it.
std::vector<cv::Point2f> FaceAlgorithm::ConvertFacePts68(const std::vector<cv::Point2f>& points) {
    std::vector<cv::Point2f> out;
    switch (points.size()) {
        case 68:
            return points;
        case 83:
            return convertJexaPoints2DlibPoints(points);
        case 94:
            convertJexaPointsto68(points, out);
            return out;
        case 106:
            for (int32_t p : Select_Face_ID_P) out.push_back(points[size_t(p)]);
            return out;
        // The 256-point set reaches the 68-point layout in two steps, with the 94-point layout in
        // between.
        case 256: {
            std::vector<cv::Point2f> p94;
            cvt256PtsTo94Pts(points, p94);
            convertJexaPointsto68(p94, out);
            return out;
        }
        default:
            return out;
    }
}

// Only sets of 94 and 256 points are converted. Any other count passes through unchanged, so the
// result has 83 points only if the input already had them or was converted. Each call also
// replaces last_points83, even with an empty set.
std::vector<cv::Point2f> FaceAlgorithm::ConvertFacePts83(const std::vector<cv::Point2f>& points) {
    std::vector<cv::Point2f> p94;
    if (points.size() == 94) p94 = points;
    if (points.size() == 256) cvt256PtsTo94Pts(points, p94);
    if (p94.size() == 94) {
        std::vector<cv::Point2f> p83(83);
        // The converter sees flat x, y floats: 188 values in and 166 out. Both vectors must
        // therefore have their full size before the call.
        cvt94PtsTo83Pts(&p94[0].x, &p83[0].x);
        last_points83 = p83;
    } else {
        last_points83 = points;
    }
    return last_points83;
}

// Gives each used landmark a pair of axis weights, then hands matching model points, image points
// and weights to the quaternion solver. The highest landmark used is 59, and the checked access
// throws if either 66-point table is too short for it.
std::vector<float> FaceAlgorithm::CalcEulerByQuat(const cv::Mat& shape, const std::vector<cv::Point2f>& points66,
                                                  const std::vector<int>& vertices66, float focal, int cx, int cy,
                                                  int) {
    std::map<int, std::pair<float, float>> weights;
    for (int p : kEulerBothAxes) weights[p] = {1.f, 1.f};
    for (int p : kEulerLowX) {
        // emplace leaves an existing entry alone, so a landmark that is already present has just
        // its first weight lowered and keeps the second.
        auto entry = weights.emplace(p, std::make_pair(kEulerLowWeight, 1.f));
        if (!entry.second) entry.first->second.first = kEulerLowWeight;
    }
    // This pass must follow the previous one to combine with it: landmark 0 goes from (0.1, 1) to
    // (0.1, 0.1), while 8, new here, becomes (1, 0.1) and 27 stays at (0.1, 1).
    for (int p : kEulerLowY) {
        auto entry = weights.emplace(p, std::make_pair(1.f, kEulerLowWeight));
        if (!entry.second) entry.first->second.second = kEulerLowWeight;
    }
    std::vector<cv::Point3f> model;
    std::vector<cv::Point2f> image;
    WeightPairs pairs;
    // The three lists are filled in the same pass, so entry k of each one belongs to the same
    // landmark. The map visits landmarks in ascending order.
    for (const auto& entry : weights) {
        pairs.push_back(entry.second);
        image.push_back(points66.at(size_t(entry.first)));
        GetPtsFromMat(shape, {vertices66.at(size_t(entry.first))}, model);
    }
    return solvePNPWithWeakByQuat(model, image, pairs, focal, float(cx), float(cy), 0);
}

namespace {

// 1 − observed / model lid ratio of the eye of landmarks 42 … 47 and of the
// eye of 36 … 41; the model's eyes are opened by zeroing the open_slots
// entries of weights (those outside it are ignored).
std::pair<double, double> EyeClosures(FaceAlgorithm& fa, const std::vector<cv::Point2f>& points66,
                                      const std::vector<float>& shape_coeffs, const std::vector<int>& vertices66,
                                      const cv::Mat& similarity, const cv::Mat& model_matrix, float focal, float cx,
                                      float cy, const std::vector<float>& weights, const std::vector<int>& open_slots) {
    // Model vertices are listed in the order of kEyePositions, which LidRatio relies on to find
    // lids and corners by offset.
    std::vector<int> ev;
    for (int p : kEyePositions) ev.push_back(vertices66.at(size_t(p)));
    // The zeroing works on a copy, because the caller's weights are still needed as they are.
    std::vector<float> open = weights;
    // The cast turns a negative slot into a huge number, so the one size test rejects slots on
    // both sides.
    for (int k : open_slots)
        if (size_t(k) < open.size()) open[size_t(k)] = 0.f;
    // The eye points alone: 36 rows of the profile model.
    const cv::Mat eye = VQFace3DFrame::Compose(
        VQFace3DFrame::Compose(GatherRows(fa.mean_profile, ev), GatherRows(fa.normalised_pca_basis_ROI_profile, ev),
                               shape_coeffs),
        GatherRows(fa.blenshape_Mat_profile, ev), open);
    // The gathered rows already follow kEyePositions, so the projection takes points 0 to 11 in
    // sequence and not the mesh vertex numbers.
    std::vector<int> order(kEyePositions.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    const std::vector<cv::Point2f> P =
        ProjectPerspective(eye, similarity, model_matrix, order, focal, cv::Point2f(cx, cy));
    std::vector<cv::Point2f> observed;
    for (int p : kEyePositions) observed.push_back(points66.at(size_t(p)));
    // An observed ratio of 0.1 against a model ratio of 0.25 gives a closure of about 0.6; 0.3
    // against 0.25 gives about -0.2, an eye wider than the model's. As ratios are not negative, a
    // closure does not exceed 1.
    auto closure = [&](int o) { return 1.0 - LidRatio(observed, o) / (LidRatio(P, o) + kEyeRatioGuard); };
    return {closure(0), closure(6)};
}

std::vector<int> FirstComponents(int count) {
    std::vector<int> out(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) out[size_t(k)] = k;
    return out;
}

}  // namespace

void FaceAlgorithm::calcEyeBlinkByEuler_V3(const std::vector<cv::Point2f>& aligned66,
                                           const std::vector<float>& shape_coeffs, const std::vector<int>& vertices66,
                                           const cv::Mat& similarity, const cv::Mat& model_matrix, float focal,
                                           float cx, float cy, std::vector<float>& weights) {
    // The first 14 components are cleared in the comparison model, so its eyes do not carry the
    // blink that is being measured.
    const auto e = EyeClosures(*this, aligned66, shape_coeffs, vertices66, similarity, model_matrix, focal, cx, cy,
                               weights, FirstComponents(kEyeComponentCount));
    // Negative closures become 0, as this variant has no separate output for a widened eye.
    weights.at(0) = float(std::max(e.first, 0.0));
    weights.at(1) = float(std::max(e.second, 0.0));
}

void FaceAlgorithm::calcEyeBlinkByEuler(const std::vector<cv::Point2f>& points66,
                                        const std::vector<float>& shape_coeffs, const std::vector<int>& vertices66,
                                        const cv::Mat& similarity, const cv::Mat& model_matrix, float focal, float cx,
                                        float cy, std::vector<float>& weights) {
    const auto e = EyeClosures(*this, points66, shape_coeffs, vertices66, similarity, model_matrix, focal, cx, cy,
                               weights, std::vector<int>(std::begin(eye_blendshapename), std::end(eye_blendshapename)));
    // A negative closure is an eye opened wider than the model's.
    weights.at(22) = float(std::max(e.first, 0.0));
    // Slots up to 51 are written through checked access, so weights needs at least 52 entries. A
    // shorter vector throws, possibly after some slots have changed.
    weights.at(42) = float(std::max(e.second, 0.0));
    // At most one slot of each pair, 22 with 39 and 42 with 51, ends up above zero: a closure of
    // -0.3 leaves 22 at 0 and sets 39 to 0.3.
    weights.at(39) = e.first < 0.0 ? float(std::min(1.0, -e.first)) : 0.f;
    weights.at(51) = e.second < 0.0 ? float(std::min(1.0, -e.second)) : 0.f;
    weights.at(2) = 0.f;
    weights.at(3) = 0.f;
}

// Moves the mesh points named by subset_vertices, in that order, through the transform. The
// transform needs four columns and at least three rows; there is no division by a fourth
// coordinate, so it should be affine.
std::vector<cv::Point3f> FaceAlgorithm::getSubSetPoints(const std::vector<cv::Point3f>& mesh,
                                                        const cv::Mat& transform) {
    std::vector<cv::Point3f> out;
    if (subset_vertices.empty()) return out;
    const int n = int(subset_vertices.size());
    cv::Mat columns(4, n, CV_32F);
    for (int i = 0; i < n; ++i) {
        const cv::Point3f& p = mesh.at(size_t(subset_vertices[size_t(i)]));
        columns.at<float>(0, i) = p.x;
        columns.at<float>(1, i) = p.y;
        columns.at<float>(2, i) = p.z;
        // The fourth coordinate of 1 is what lets the transform's last column act as a
        // translation.
        columns.at<float>(3, i) = 1.f;
    }
    cv::Mat t;
    // OpenCV multiplies only matrices of the same type, so a double transform is brought to float
    // first.
    transform.convertTo(t, CV_32F);
    const cv::Mat moved = t * columns;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i) out.emplace_back(moved.at<float>(0, i), moved.at<float>(1, i), moved.at<float>(2, i));
    return out;
}

std::vector<cv::Vec2f> FaceAlgorithm::ConvertPointToVec(const std::vector<cv::Point2f>& points) {
    return std::vector<cv::Vec2f>(points.begin(), points.end());
}

std::vector<cv::Point2f> FaceAlgorithm::ConvertVecToPoint(const std::vector<cv::Vec2f>& vectors) {
    return std::vector<cv::Point2f>(vectors.begin(), vectors.end());
}

std::vector<cv::Vec4f> FaceAlgorithm::ConvertPointToVec4(const std::vector<cv::Point3f>& points, float w) {
    std::vector<cv::Vec4f> out;
    out.reserve(points.size());
    for (const cv::Point3f& p : points) out.emplace_back(p.x, p.y, p.z, w);
    return out;
}

// Writes into the caller's existing matrix without resizing it. Entries past the end of values
// keep their old contents.
void FaceAlgorithm::SetVectorToMat(const std::vector<float>& values, cv::Mat& column) {
    if (column.type() != CV_32F || int64_t(column.total()) < int64_t(values.size()))
        throw std::out_of_range("column shorter than the values");
    for (size_t i = 0; i < values.size(); ++i) column.at<float>(int(i)) = values[i];
}

// Each index list holds four points, with lids paired as 3 with 1 and 2 with 0. Openings of 4 and
// 6, a reference of 20 and a scale of 0.5 give 10 / 20 * 0.5 / 0.5 = 0.5, hence a blink of 0.5.
// Openings beyond the scaled reference count as 0. Reference and scale must be positive.
void FaceAlgorithm::CalcEyeBlinkFromPts(const std::vector<cv::Point2f>& points, const std::vector<int>& first,
                                        const std::vector<int>& second, float scale, float reference,
                                        float& first_blink, float& second_blink) {
    auto blink = [&](const std::vector<int>& l) {
        const double value = (Distance(points.at(size_t(l.at(3))), points.at(size_t(l.at(1)))) +
                              Distance(points.at(size_t(l.at(2))), points.at(size_t(l.at(0))))) /
                             reference * 0.5 / scale;
        return float(1.0 - std::min(value, 1.0));
    };
    first_blink = blink(first);
    second_blink = blink(second);
}

// Returns image units per model unit, from the same two landmarks in both: 60 pixels over a model
// distance of 1.5 gives 40. Model depth is ignored, the shape must hold float triples in landmark
// order, and its two points must differ in x or y.
float __AlignPtsByEye(const std::vector<cv::Point2f>& points, const cv::Mat& shape, int i, int j) {
    const cv::Point2f a(shape.at<float>(3 * i), shape.at<float>(3 * i + 1));
    const cv::Point2f b(shape.at<float>(3 * j), shape.at<float>(3 * j + 1));
    return float(Distance(points.at(size_t(i)), points.at(size_t(j))) / Distance(a, b));
}
