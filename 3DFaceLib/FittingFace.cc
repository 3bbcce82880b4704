/*
 * Fits the coefficients of a linear shape model to landmarks by ridge regression, through a
 * perspective camera, an affine camera or directly against 3D points. Each fit builds a matrix A
 * of what one unit of a coefficient does to the listed vertices and a vector b of mean minus
 * target, then solves (AᵀA + λ)x = -Aᵀb, with weights or a factor of 1/3 where the variant has
 * them. The perspective overloads share FitPerspective, which takes its residuals and depths from
 * Project. The eye-blink entry points run two one-column perspective fits and merge the results
 * into coefficients the caller already holds. No state is kept between calls, and bad sizes or
 * indices are reported by exceptions, not by the int results.
 */
#include "3DFaceLib/FittingFace.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <Eigen/Dense>

#include "3DFaceLib/ArgumentCheck.h"

namespace {

// The type test has to come before the matrices are read through float pointers. Later code loads
// S and M as 9 and 12 consecutive floats starting at row 0, so their rows must be stored without
// gaps.
void CheckCamera(const cv::Mat& S, const cv::Mat& M) {
    RequireArgument(S.type() == CV_32F && S.rows == 3 && S.cols == 3, "S is a 3 x 3 CV_32F matrix");
    RequireArgument(M.type() == CV_32F && M.rows == 3 && M.cols == 4, "M is a 3 x 4 CV_32F matrix");
}

// Vertex v needs rows 3v to 3v + 2. In a shape of 300 rows, v = 99 ends at row 299 and passes,
// while v = 100 would need row 302 and throws. The product is formed in 64 bits because 3v leaves
// the int range for v above about 715 million.
void CheckShape(const cv::Mat& shape, const std::vector<int>& vertices) {
    RequireArgument(shape.type() == CV_32F && shape.cols == 1, "shape is a 3N x 1 CV_32F column");
    for (int v : vertices)
        if (v < 0 || 3 * int64_t(v) + 2 >= shape.rows) throw std::out_of_range("vertex index outside the shape");
}

// Camera-space point of vertex v of a shape column.
cv::Vec3f ToCamera(const cv::Mat& M, const float* p) {
    // Twelve floats in row order; the fourth column is the translation, added once because a point
    // carries an implied fourth coordinate of 1.
    const cv::Matx34f m(M.ptr<float>(0));
    return cv::Vec3f(m(0, 0) * p[0] + m(0, 1) * p[1] + m(0, 2) * p[2] + m(0, 3),
                     m(1, 0) * p[0] + m(1, 1) * p[1] + m(1, 2) * p[2] + m(1, 3),
                     m(2, 0) * p[0] + m(2, 1) * p[1] + m(2, 2) * p[2] + m(2, 3));
}

// Projects the listed vertices; depths receives each camera z before clamping.
std::vector<cv::Point2f> Project(const cv::Mat& shape, const cv::Mat& S, const cv::Mat& M,
                                 const std::vector<int>& vertices, float f, const cv::Point2f& c,
                                 std::vector<float>* depths) {
    // Both checks must precede the pointer reads below, which have no bounds checks of their own.
    CheckCamera(S, M);
    CheckShape(shape, vertices);
    const cv::Matx33f s(S.ptr<float>(0));
    const float* data = shape.ptr<float>(0);
    std::vector<cv::Point2f> out(vertices.size());
    if (depths) depths->resize(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        const cv::Vec3f p = ToCamera(M, data + 3 * vertices[i]);
        // Stored unclamped because FitPerspective adds the depth change of a basis column first
        // and clamps the sum.
        if (depths) (*depths)[i] = p[2];
        // Keeps the division defined for a point at or behind the camera plane; such a point is
        // projected as if it lay at depth 0.001. In the usual case, x = 0.1, z = 2, f = 1000 and
        // c.x = 320 give 0.1 · 1000 / 2 + 320 = 370.
        const float z = std::max(p[2], 0.001f);
        const float px = p[0] * f / z + c.x, py = p[1] * f / z + c.y;
        // Just the first two rows of S are used and nothing is divided by a third component, so S
        // acts as an affine image transform.
        out[i] = cv::Point2f(s(0, 0) * px + s(0, 1) * py + s(0, 2), s(1, 0) * px + s(1, 1) * py + s(1, 2));
    }
    return out;
}

// Weighted ridge fit shared by the perspective overloads; weight(i) gives the
// (x, y) scale of landmark i.
template <typename WeightOf>
void FitPerspective(const cv::Mat& mean, const cv::Mat& basis, const std::vector<cv::Point2f>& landmarks,
                    const std::vector<int>& vertices, const cv::Mat& S, const cv::Mat& M, float f,
                    const cv::Point2f& c, WeightOf weight, const std::vector<float>& lambdas,
                    std::vector<float>& coefficients) {
    // n comes from the landmarks, while vertices[i] and weight(i) are read unchecked below. Both
    // callers therefore compare the lengths before they call this.
    const int n = static_cast<int>(landmarks.size());
    const int m = basis.cols;
    RequireArgument(basis.type() == CV_32F && basis.rows == mean.rows, "basis is CV_32F with the rows of the mean");
    // A longer list is accepted; entries past the last basis column are ignored.
    RequireArgument(lambdas.size() >= size_t(m), "lambdas.size() >= basis.cols");
    std::vector<float> depth;
    // Also validates S, M and the vertex indices. As the basis has the same number of rows as the
    // mean, those indices are then valid for the basis too.
    const std::vector<cv::Point2f> projected = Project(mean, S, M, vertices, f, c, &depth);
    const cv::Matx33f s(S.ptr<float>(0));
    const cv::Matx34f mv(M.ptr<float>(0));
    Eigen::MatrixXf A(2 * n, m);
    Eigen::VectorXf b(2 * n);
    for (int i = 0; i < n; ++i) {
        const std::pair<float, float> w = weight(i);
        const int row = 3 * vertices[i];
        for (int j = 0; j < m; ++j) {
            const float x = basis.at<float>(row, j), y = basis.at<float>(row + 1, j), z = basis.at<float>(row + 2, j);
            // A basis column is a displacement, not a point, so it is rotated without the
            // translation of M. For the same reason c and the third column of S are left out
            // below: they cancel in a difference of two image points.
            const float bx = mv(0, 0) * x + mv(0, 1) * y + mv(0, 2) * z;
            const float by = mv(1, 0) * x + mv(1, 1) * y + mv(1, 2) * z;
            const float bz = mv(2, 0) * x + mv(2, 1) * y + mv(2, 2) * z;
            // The divisor is the depth the vertex would have after one unit of column j, clamped
            // like the depth in Project. With depth 2, bz = 0.5, bx = 0.1 and f = 1000, dx is 100
            // / 2.5 = 40.
            const float d = std::max(bz + depth[i], 0.001f);
            const float dx = bx * f / d, dy = by * f / d;
            A(2 * i, j) = (s(0, 0) * dx + s(0, 1) * dy) * w.first;
            A(2 * i + 1, j) = (s(1, 0) * dx + s(1, 1) * dy) * w.second;
        }
        // The weight multiplies both the row of A and the residual, so it enters the squared error
        // as its square: a weight of 2 counts four times, and 0 removes the equation.
        b(2 * i) = (projected[i].x - landmarks[i].x) * w.first;
        b(2 * i + 1) = (projected[i].y - landmarks[i].y) * w.second;
    }
    Eigen::MatrixXf H = A.transpose() * A;
    // A positive λ keeps H invertible even when there are fewer equations than columns or a column
    // does not move the listed vertices. For one column with AᵀA = 4, Aᵀb = -8 and λ = 1, the
    // result is 8 / 5 = 1.6 instead of 2.
    for (int j = 0; j < m; ++j) H(j, j) += lambdas[j];
    const Eigen::VectorXf x = H.ldlt().solve(-(A.transpose() * b));
    // Written last, so an exception from the checks above leaves the caller's coefficients as they
    // were.
    coefficients.assign(x.data(), x.data() + m);
}

// Each number serves both as a column of the expression basis and as an index into the
// coefficients, so the two must use the same numbering. This lets one routine serve the
// 46-component and the 52-slot layout.
struct BlinkSlots {
    int blink_left, blink_right, wide_left, wide_right;
};

// Fits each blink column alone to two upper-lid vertices. Without refine the targets are the
// lower-lid landmarks, so the fitted value is the coefficient that would close the eye, and the
// present coefficient is divided by it. With refine the targets lie near the upper-lid landmarks
// and the fitted value is a correction that is added.
int FitEyeblink(const cv::Mat& shape, const cv::Mat& basis, const std::vector<cv::Point2f>& lm,
                const std::vector<int>& vertices, const cv::Mat& S, const cv::Mat& M, float f, const cv::Point2f& c,
                std::vector<float>& coefficients, float lambda, bool refine, float blink_left, float blink_right,
                const BlinkSlots& slot) {
    // Every read is checked before anything is written.
    const std::vector<int> left_vertices = {vertices.at(44), vertices.at(43)};
    // The order pairs each upper-lid vertex with the lower-lid landmark it should meet: 38 with 40
    // and 37 with 41 here, 44 with 46 and 43 with 47 for the left eye.
    const std::vector<int> right_vertices = {vertices.at(38), vertices.at(37)};
    std::vector<cv::Point2f> left_targets = {lm.at(46), lm.at(47)};
    std::vector<cv::Point2f> right_targets = {lm.at(40), lm.at(41)};
    // The value is discarded; at() on the greatest index covers the unchecked writes further down.
    // It demands at least 10 coefficients for slots 0, 1, 8, 9 and at least 52 for 22, 42, 39, 51.
    coefficients.at(std::max({slot.blink_left, slot.blink_right, slot.wide_left, slot.wide_right}));
    if (refine) {
        const std::vector<cv::Point2f> P = Project(shape, S, M, vertices, f, c, nullptr);
        // Maps a blink score to a share from 0 to 1: 0.5 and below give 0, 0.725 gives 0.5, and
        // 0.95 and above give 1.
        const double alpha = std::min(std::max(blink_left - 0.5, 0.0) / 0.45, 1.0);
        const double beta = std::min(std::max(blink_right - 0.5, 0.0) / 0.45, 1.0);
        // Upper-lid landmark j moved by the share a of the lower lid's (k) residual.
        auto target = [&](int j, int k, double a) {
            // The sum reduces to lm[j] + a · (P[k] - lm[k]). With a = 0.5, an upper landmark at y
            // = 100, a lower one at 110 and the projected lower lid at 114, the target is 102. As
            // a grows, the lid is fitted relative to the model's own lower lid instead of the
            // detected one.
            const cv::Point2f& lk = lm.at(k);
            const cv::Point2f& pk = P.at(k);
            const float af = float(a);
            return cv::Point2f(float(lk.x * (1.0 - a)) + pk.x * af + lm.at(j).x - lk.x,
                               float(lk.y * (1.0 - a)) + pk.y * af + lm.at(j).y - lk.y);
        };
        left_targets = {target(44, 46, alpha), target(43, 47, alpha)};
        right_targets = {target(38, 40, beta), target(37, 41, beta)};
    }
    const std::vector<float> unit = {1.f, 1.f};
    std::vector<float> fitted;
    fitShapeWithPerspective_weight(shape, basis.col(slot.blink_left).clone(), left_targets, left_vertices, S, M,
                                   f, c, unit, fitted, lambda);
    // Taken out before the next call, which replaces the contents of fitted. Both fits start from
    // the same shape, so neither eye sees the other's result.
    const float xl = fitted.at(0);
    fitShapeWithPerspective_weight(shape, basis.col(slot.blink_right).clone(), right_targets, right_vertices, S,
                                   M, f, c, unit, fitted, lambda);
    const float xr = fitted.at(0);
    if (refine) {
        // Added without a clamp, so a refined coefficient can leave the range 0 to 1.
        coefficients[slot.blink_left] += xl;
        coefficients[slot.blink_right] += xr;
        return 0;
    }
    auto rescale = [&](int blink, int wide, float full) {
        // The floor of 0.5 stops a small or negative closure value from inflating the ratio or
        // turning its sign. A coefficient of 0.3 with full = 0.6 gives blink 0.5 and wide 0; -0.2
        // with full = 0.3 is divided by 0.5 and gives blink 0 and wide 0.4.
        const float v = std::clamp(coefficients[blink] / std::max(full, 0.5f), -1.f, 1.f);
        coefficients[blink] = v >= 0.f ? v : 0.f;
        // Overwrites whatever wide value was there, so that blink and wide of one eye are not both
        // non-zero.
        coefficients[wide] = v >= 0.f ? 0.f : -v;
    };
    rescale(slot.blink_left, slot.wide_left, xl);
    rescale(slot.blink_right, slot.wide_right, xr);
    return 0;
}

// Rows of P·V̂ᵢ and P·v̄ᵢ − yᵢ of the affine fits.
void BuildAffineSystem(const cv::Mat& mean, const cv::Mat& basis, const std::vector<cv::Point2f>& landmarks,
                       const std::vector<int>& vertices, const cv::Mat& P, Eigen::MatrixXf& A, Eigen::VectorXf& b) {
    RequireArgument(P.type() == CV_32F && P.rows == 3 && P.cols == 4, "P is a 3 x 4 CV_32F matrix");
    // Landmarks beyond the number of vertices are ignored here, whereas the perspective fits
    // demand equal lengths.
    RequireArgument(vertices.size() <= landmarks.size(), "vertices.size() <= landmarks.size()");
    CheckShape(mean, vertices);
    RequireArgument(basis.type() == CV_32F && basis.rows == mean.rows, "basis is CV_32F with the rows of the mean");
    const int n = static_cast<int>(vertices.size()), m = basis.cols;
    const cv::Matx34f p(P.ptr<float>(0));
    A.resize(3 * n, m);
    b.resize(3 * n);
    // Every landmark takes three rows, one per row of P, so A and b have 3n rows and landmark i
    // starts at row 3i.
    for (int i = 0; i < n; ++i) {
        const int row = 3 * vertices[i];
        for (int r = 0; r < 3; ++r) {
            for (int j = 0; j < m; ++j) {
                A(3 * i + r, j) = p(r, 0) * basis.at<float>(row, j) + p(r, 1) * basis.at<float>(row + 1, j) +
                                  p(r, 2) * basis.at<float>(row + 2, j);
            }
            // The mean is a point and receives the translation p(r, 3); the basis entries above
            // are displacements and do not.
            const float mv = p(r, 0) * mean.at<float>(row) + p(r, 1) * mean.at<float>(row + 1) +
                             p(r, 2) * mean.at<float>(row + 2) + p(r, 3);
            // The third target is the homogeneous 1. With (0, 0, 0, 1) as the last row of P, that
            // row of A is zero and b is 1 - 1 = 0, so it adds nothing to the fit.
            const float y = r == 0 ? landmarks[i].x : r == 1 ? landmarks[i].y : 1.f;
            b(3 * i + r) = mv - y;
        }
    }
}

// Diagonal of the integer bounding box of the points (floor of the least to
// floor of the greatest coordinate, both pixels counted), in double: a stray
// landmark far off the frame gives a box whose squared diagonal overflows an
// int, and one beyond the int range gives no int box at all. 0 for no points.
double BoxDiagonal(const std::vector<cv::Point2f>& points) {
    if (points.empty()) return 0.0;
    float min_x = points[0].x, max_x = min_x, min_y = points[0].y, max_y = min_y;
    for (const cv::Point2f& p : points) {
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y);
        max_y = std::max(max_y, p.y);
    }
    // Points (10.2, 5.9) and (13.7, 9.1) give w = 13 - 10 + 1 = 4 and h = 9 - 5 + 1 = 5, a
    // diagonal of √41. The added 1 keeps the result at √2 or more for a single finite point, so it
    // can serve as a divisor.
    const double w = std::floor(double(max_x)) - std::floor(double(min_x)) + 1.0;
    const double h = std::floor(double(max_y)) - std::floor(double(min_y)) + 1.0;
    return std::sqrt(w * w + h * h);
}

// Copies into storage owned by the Mat, because the Eigen vector is a temporary at both call
// sites.
cv::Mat ToColumn(const Eigen::VectorXf& x) {
    cv::Mat out(static_cast<int>(x.size()), 1, CV_32F);
    for (int i = 0; i < out.rows; ++i) out.at<float>(i) = x(i);
    return out;
}

}  // namespace

std::vector<cv::Point2f> ProjectPerspective(const cv::Mat& shape, const cv::Mat& S, const cv::Mat& M,
                                            const std::vector<int>& vertices, float f, const cv::Point2f& c) {
    return Project(shape, S, M, vertices, f, c, nullptr);
}

// Mean landmark distance divided by the size of the landmark box, which makes the error comparable
// between large and small faces. Distances of 3 and 5 with a diagonal of 100 give 8 / (2 · 100) =
// 0.04. At least one landmark is needed, since with none the quotient is 0 / 0.
float fitShapeWithPerspective_nme(const cv::Mat& shape, const std::vector<cv::Point2f>& landmarks,
                                  const std::vector<int>& vertices, const cv::Mat& S, const cv::Mat& M, float f,
                                  const cv::Point2f& c) {
    RequireArgument(vertices.size() == landmarks.size(), "mapping_3d.size() == landmarks.size()");
    const std::vector<cv::Point2f> projected = Project(shape, S, M, vertices, f, c, nullptr);
    float sum = 0.f;
    for (size_t i = 0; i < landmarks.size(); ++i) sum += float(cv::norm(projected[i] - landmarks[i]));
    return sum / (float(landmarks.size()) * float(BoxDiagonal(landmarks)));
}

int fitShapeWithPerspective_weight(const cv::Mat& mean, const cv::Mat& basis,
                                   const std::vector<cv::Point2f>& landmarks, const std::vector<int>& vertices,
                                   const cv::Mat& S, const cv::Mat& M, float f, const cv::Point2f& c,
                                   const std::vector<float>& weights, std::vector<float>& coefficients,
                                   std::vector<float> lambdas) {
    RequireArgument(vertices.size() == landmarks.size(), "mapping_3d.size() == landmarks.size()");
    RequireArgument(weights.size() >= landmarks.size(), "weights.size() >= landmarks.size()");
    // The horizontal equation keeps weight 1 whatever weights[i] is, so a weight of 0 still leaves
    // the landmark's x in the fit.
    FitPerspective(mean, basis, landmarks, vertices, S, M, f, c,
                   [&](int i) { return std::make_pair(1.f, weights[i]); }, lambdas, coefficients);
    return 0;
}

int fitShapeWithPerspective_weight(const cv::Mat& mean, const cv::Mat& basis,
                                   const std::vector<cv::Point2f>& landmarks, const std::vector<int>& vertices,
                                   const cv::Mat& S, const cv::Mat& M, float f, const cv::Point2f& c,
                                   const std::vector<std::pair<float, float>>& weights,
                                   std::vector<float>& coefficients, std::vector<float> lambdas) {
    RequireArgument(vertices.size() == landmarks.size(), "mapping_3d.size() == landmarks.size()");
    RequireArgument(weights.size() >= landmarks.size(), "weights.size() >= landmarks.size()");
    // The pair goes through unchanged: first scales the horizontal equation and second the
    // vertical one.
    FitPerspective(mean, basis, landmarks, vertices, S, M, f, c, [&](int i) { return weights[i]; }, lambdas,
                   coefficients);
    return 0;
}

int fitShapeWithPerspective_weight(const cv::Mat& mean, const cv::Mat& basis,
                                   const std::vector<cv::Point2f>& landmarks, const std::vector<int>& vertices,
                                   const cv::Mat& S, const cv::Mat& M, float f, const cv::Point2f& c,
                                   const std::vector<float>& weights, std::vector<float>& coefficients,
                                   float lambda) {
    // cv::Mat reports -1 columns for arrays of more than two dimensions; the max stops that from
    // turning into a huge vector length.
    return fitShapeWithPerspective_weight(mean, basis, landmarks, vertices, S, M, f, c, weights, coefficients,
                                          std::vector<float>(std::max(basis.cols, 0), lambda));
}

int fitEyeblinkWithPerspective_weight_V3(const cv::Mat& shape, const cv::Mat& expression_basis,
                                         const std::vector<cv::Point2f>& landmarks,
                                         const std::vector<int>& vertices, const cv::Mat& S, const cv::Mat& M,
                                         float f, const cv::Point2f& c, const std::vector<float>&,
                                         std::vector<float>& coefficients, float lambda, bool refine,
                                         float blink_left, float blink_right) {
    // The unnamed weight argument has no effect, since both lid points are fitted with weight 1.
    return FitEyeblink(shape, expression_basis, landmarks, vertices, S, M, f, c, coefficients, lambda, refine,
                       blink_left, blink_right, BlinkSlots{0, 1, 8, 9});
}

int fitEyeblinkWithPerspective_weight(const cv::Mat& shape, const cv::Mat& expression_basis,
                                      const std::vector<cv::Point2f>& landmarks, const std::vector<int>& vertices,
                                      const cv::Mat& S, const cv::Mat& M, float f, const cv::Point2f& c,
                                      const std::vector<float>&, std::vector<float>& coefficients, float lambda,
                                      bool refine, float blink_left, float blink_right) {
    // These are the slots that kVQFace3DComponentTable gives for components 0, 1, 8 and 9, the
    // numbers used by the V3 form.
    return FitEyeblink(shape, expression_basis, landmarks, vertices, S, M, f, c, coefficients, lambda, refine,
                       blink_left, blink_right, BlinkSlots{22, 42, 39, 51});
}

cv::Mat FittingFaceFast(const cv::Mat& mean, const cv::Mat& basis, const std::vector<cv::Point2f>& landmarks,
                        const std::vector<int>& vertices, const cv::Mat& P, float lambda) {
    Eigen::MatrixXf A;
    Eigen::VectorXf b;
    BuildAffineSystem(mean, basis, landmarks, vertices, P, A, b);
    // The data term is divided by 3 and λ is not, so the same λ pulls harder than in the
    // perspective fits. With AᵀA = 6, Aᵀb = -3 and λ = 1, x is 1 / 3 here, against 3 / 7 without
    // the factor.
    const float omega = 1.f / 3.f;
    Eigen::MatrixXf H = omega * (A.transpose() * A);
    H.diagonal().array() += lambda;
    return ToColumn(H.ldlt().solve(-omega * (A.transpose() * b)));
}

cv::Mat FittingFaceFast_with_weight(const cv::Mat& mean, const cv::Mat& basis,
                                    const std::vector<cv::Point2f>& landmarks, const std::vector<int>& vertices,
                                    const cv::Mat& P, std::vector<float> weights, float lambda) {
    Eigen::MatrixXf A;
    Eigen::VectorXf b;
    BuildAffineSystem(mean, basis, landmarks, vertices, P, A, b);
    Eigen::VectorXf W(A.rows());
    for (size_t i = 0; i < vertices.size(); ++i) {
        // Looked up by mesh vertex, not by landmark position, so the list must reach past the
        // greatest listed vertex; a shorter one throws std::out_of_range. BuildAffineSystem has
        // already rejected negative indices.
        const float w = weights.at(vertices[i]);
        W.segment<3>(3 * i).setConstant(w * w);
    }
    const float omega = 1.f / 3.f;
    // Formed once and used on both sides of the system, so that matrix and right-hand side carry
    // the same weights.
    const Eigen::MatrixXf AtW = A.transpose() * W.asDiagonal();
    Eigen::MatrixXf H = omega * (AtW * A);
    H.diagonal().array() += lambda;
    return ToColumn(H.ldlt().solve(-omega * (AtW * b)));
}

cv::Mat FittingFaceFastforbolu(const cv::Mat& mean, const cv::Mat& basis, const std::vector<cv::Point3f>& targets,
                               const std::vector<int>& vertices, float lambda) {
    RequireArgument(vertices.size() <= targets.size(), "vertices.size() <= targets.size()");
    CheckShape(mean, vertices);
    RequireArgument(basis.type() == CV_32F && basis.rows == mean.rows, "basis is CV_32F with the rows of the mean");
    const int n = static_cast<int>(vertices.size()), m = basis.cols;
    cv::Mat A(3 * n, m, CV_32F), b(3 * n, 1, CV_32F);
    for (int i = 0; i < n; ++i) {
        const int row = 3 * vertices[i];
        // Without a camera the three basis rows of the vertex are used as they are, so the targets
        // must be in the same coordinate frame and scale as the mean.
        basis.rowRange(row, row + 3).copyTo(A.rowRange(3 * i, 3 * i + 3));
        b.at<float>(3 * i) = mean.at<float>(row) - targets[i].x;
        b.at<float>(3 * i + 1) = mean.at<float>(row + 1) - targets[i].y;
        b.at<float>(3 * i + 2) = mean.at<float>(row + 2) - targets[i].z;
    }
    // Ω = I/3 is diagonal: Aᵀ·Ω equals Aᵀ scaled entry by entry.
    const cv::Mat AtOmega = A.t() * (1.f / 3.f);
    const cv::Mat H = AtOmega * A + lambda * cv::Mat::eye(m, m, CV_32F);
    cv::Mat x;
    // SVD also copes with a singular H, as can occur with λ = 0 and few vertices, where it yields
    // a least-squares solution.
    cv::solve(H, -(AtOmega * b), x, cv::DECOMP_SVD);
    return x;
}
