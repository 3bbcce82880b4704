/*
 * Solves ridge least-squares problems for blend-shape weights, each by way of the normal
 * equations. The landmark fits validate their sizes, gather the three basis rows and the position
 * of the vertex behind each landmark, and form a design matrix and residual that shrink to one m x
 * m system. The affine fits share one builder, the perspective fit projects points and
 * displacements itself and hands over to a non-negative solver, and the class method compares
 * whole basis columns without landmarks. Matrices are read in place through unchecked views, so
 * the argument checks have to come first.
 */
#include "3DFaceLib/ExpressionFit.h"

#include <algorithm>
#include <stdexcept>

#include <Eigen/Dense>

#include "3DFaceLib/ArgumentCheck.h"
#include "3DMeshLib/EigenNNLS.h"

namespace {

using RowMajorMap =
    Eigen::Map<const Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>, 0, Eigen::OuterStride<>>;

// Borrows the pixels without copying, so the view must not outlive m. step1() counts floats rather
// than bytes, which is the unit Eigen strides use, and it keeps a matrix cut out of a wider one
// readable because the gap between rows is skipped.
RowMajorMap MapOf(const cv::Mat& m) {
    return RowMajorMap(m.ptr<float>(0), m.rows, m.cols, Eigen::OuterStride<>(Eigen::Index(m.step1())));
}

// Shape column, basis of its rows and vertex ids inside the shape.
void CheckModel(const cv::Mat& shape, const cv::Mat& basis, const std::vector<int>& ids) {
    // at<float> and MapOf reinterpret raw memory, so the element type and the two-dimensional
    // layout are settled here before either is used.
    RequireArgument(shape.type() == CV_32F && shape.dims == 2 && shape.cols == 1, "shape is a 3V x 1 CV_32F column");
    RequireArgument(basis.type() == CV_32F && basis.dims == 2 && basis.rows == shape.rows,
            "basis is CV_32F with the rows of the shape");
    // The last of the three rows must exist: with 9 rows, v = 2 ends at row 8 and passes, while v
    // = 3 would end at row 11 and throws. The product is widened to 64 bits because 3 * v
    // overflows an int for large ids; once an id has passed, later int arithmetic on it fits.
    for (int v : ids)
        if (v < 0 || 3 * int64_t(v) + 2 >= shape.rows) throw std::out_of_range("vertex index outside the shape");
}

// Exact sizes matter because the callers copy these matrices into fixed-size Eigen types, which
// cannot adapt to another shape.
void CheckMatrix(const cv::Mat& m, int rows, int cols, const char* text) {
    RequireArgument(m.type() == CV_32F && m.dims == 2 && m.rows == rows && m.cols == cols, text);
}

// H = AᵀA as a rank update of the lower triangle, mirrored.
Eigen::MatrixXf Gram(const Eigen::MatrixXf& A) {
    // rankUpdate adds to what is already there, so H has to start at zero.
    Eigen::MatrixXf H = Eigen::MatrixXf::Zero(A.cols(), A.cols());
    H.selfadjointView<Eigen::Lower>().rankUpdate(A.transpose(), 1.f);
    // Reads the lower half and writes only above the diagonal, so the in-place copy never reads an
    // entry it has changed. Callers can then use H as a full symmetric matrix.
    H.triangularView<Eigen::StrictlyUpper>() = H.transpose();
    return H;
}

std::vector<float> ToVector(const Eigen::VectorXf& x) { return std::vector<float>(x.data(), x.data() + x.size()); }

// The affine-camera system: A (3N x m) of the basis rows turned by R, r the
// projected model minus (x, y, 1) per landmark.
void BuildCameraSystem(const cv::Mat& shape, const cv::Mat& basis, const std::vector<cv::Point2f>& landmarks,
                       const std::vector<int>& ids, const cv::Mat& camera, Eigen::MatrixXf& A, Eigen::VectorXf& r) {
    // The checks precede the maps and the fixed-size camera copy below, which rely on them.
    CheckModel(shape, basis, ids);
    CheckMatrix(camera, 3, 4, "camera is a 3 x 4 CV_32F matrix");
    const Eigen::Index n = Eigen::Index(ids.size()), m = basis.cols;
    const RowMajorMap B = MapOf(basis);
    const Eigen::Matrix<float, 3, 4, Eigen::RowMajor> cam = MapOf(camera);
    // All landmark blocks side by side, turned by R in one product.
    Eigen::MatrixXf blocks(3, n * m);
    // Landmark i owns columns i * m to i * m + m - 1; with m = 2, landmark 1 fills columns 2 and
    // 3.
    for (Eigen::Index i = 0; i < n; ++i) blocks.middleCols(i * m, m) = B.middleRows(3 * ids[size_t(i)], 3);
    // Only the left 3 x 3 block applies, since a translation cancels out of the difference between
    // two projected positions.
    const Eigen::MatrixXf turned = cam.leftCols<3>() * blocks;
    A.resize(3 * n, m);
    for (Eigen::Index i = 0; i < n; ++i) A.middleRows(3 * i, 3) = turned.middleCols(i * m, m);
    Eigen::MatrixXf points(n, 4);
    for (Eigen::Index i = 0; i < n; ++i) {
        const int v = ids[size_t(i)];
        // The trailing 1 lets the fourth camera column add its translation to the point, unlike
        // the displacements above.
        points.row(i) << shape.at<float>(3 * v), shape.at<float>(3 * v + 1), shape.at<float>(3 * v + 2), 1.f;
    }
    const Eigen::MatrixXf projected = points * cam.transpose();  // N x 3, q per row
    r.resize(3 * n);
    for (Eigen::Index i = 0; i < n; ++i) {
        r(3 * i) = projected(i, 0) - landmarks[size_t(i)].x;
        r(3 * i + 1) = projected(i, 1) - landmarks[size_t(i)].y;
        // The third landmark coordinate is taken as 1, so this row measures how far the projected
        // third component is from 1. There is no division by it.
        r(3 * i + 2) = projected(i, 2) - 1.f;
    }
}

}  // namespace

std::vector<float> FitExpressionBlendshape_Fast(const cv::Mat& shape, const cv::Mat& basis,
                                                const std::vector<cv::Point2f>& landmarks,
                                                const std::vector<int>& ids, const cv::Mat& camera, float lambda) {
    RequireArgument(ids.size() == landmarks.size(), "mapping_3d.size() == landmarks.size()");
    Eigen::MatrixXf A;
    Eigen::VectorXf r;
    BuildCameraSystem(shape, basis, landmarks, ids, camera, A, r);
    Eigen::MatrixXf H = Gram(A);
    // With a positive lambda, H is positive definite even when landmarks are few: 10 landmarks
    // give 30 rows, so for 46 columns AᵀA alone has rank 30 at most.
    H.diagonal().array() += lambda;
    const Eigen::VectorXf g = A.transpose() * r;
    return ToVector(H.ldlt().solve(g));
}

std::vector<float> FitExpressionBlendshape_Fast_with_weight(const cv::Mat& shape, const cv::Mat& blenshape,
                                                            const std::vector<cv::Point2f>& landmarks,
                                                            const std::vector<int>& mapping_3d,
                                                            const cv::Mat& camera,
                                                            const std::vector<float>& weightList,
                                                            const std::vector<float>& lambda) {
    RequireArgument(size_t(blenshape.cols) == lambda.size(), "blenshape.cols == lambda.size()");
    RequireArgument(mapping_3d.size() == weightList.size(), "mapping_3d.size() == weightList.size()");
    RequireArgument(mapping_3d.size() == landmarks.size(), "mapping_3d.size() == landmarks.size()");
    Eigen::MatrixXf A;
    Eigen::VectorXf r;
    BuildCameraSystem(shape, blenshape, landmarks, mapping_3d, camera, A, r);
    Eigen::VectorXf w(A.rows());
    // One weight is spread over the three rows of its landmark: weights {2, 5} become {2, 2, 2, 5,
    // 5, 5}.
    for (size_t i = 0; i < weightList.size(); ++i) w.segment<3>(3 * Eigen::Index(i)).setConstant(weightList[i]);
    // Scaling the rows first yields AᵀW²A, so a weight of 2 counts a landmark four times as much
    // as a weight of 1. A itself stays unweighted.
    Eigen::MatrixXf H = Gram(w.asDiagonal() * A);
    for (Eigen::Index j = 0; j < H.cols(); ++j) H(j, j) += lambda[size_t(j)];
    // The weights are squared here because A and r are both still unweighted; this matches the W²
    // inside H.
    const Eigen::VectorXf g = A.transpose() * (w.array().square() * r.array()).matrix();
    return ToVector(H.ldlt().solve(g));
}

std::vector<float> FitExpressionBlendshape_Fast_with_weight(const cv::Mat& shape, const cv::Mat& blenshape,
                                                            const std::vector<cv::Point2f>& landmarks,
                                                            const std::vector<int>& mapping_3d,
                                                            const cv::Mat& camera,
                                                            const std::vector<float>& weightList, float lambda) {
    // OpenCV reports cols as -1 for a matrix of more than two dimensions. The clamp avoids asking
    // for a huge vector and leaves the size check of the called overload to reject the matrix.
    return FitExpressionBlendshape_Fast_with_weight(shape, blenshape, landmarks, mapping_3d, camera, weightList,
                                                    std::vector<float>(size_t(std::max(blenshape.cols, 0)), lambda));
}

std::vector<float> FitExpressionBlendshapeforbolu(const cv::Mat& shape, const cv::Mat& basis,
                                                  const std::vector<cv::Point3f>& targets,
                                                  const std::vector<int>& ids, float lambda) {
    RequireArgument(ids.size() == targets.size(), "mapping_3d.size() == targets.size()");
    CheckModel(shape, basis, ids);
    const Eigen::Index n = Eigen::Index(ids.size()), m = basis.cols;
    const RowMajorMap B = MapOf(basis);
    Eigen::MatrixXf A(3 * n, m);
    Eigen::VectorXf r(3 * n);
    for (Eigen::Index k = 0; k < n; ++k) {
        const int v = ids[size_t(k)];
        // With no camera the basis rows enter as they stand, so the targets must share the
        // coordinate frame and scale of the shape.
        A.middleRows(3 * k, 3) = B.middleRows(3 * v, 3);
        const cv::Point3f& t = targets[size_t(k)];
        r(3 * k) = shape.at<float>(3 * v) - t.x;
        r(3 * k + 1) = shape.at<float>(3 * v + 1) - t.y;
        r(3 * k + 2) = shape.at<float>(3 * v + 2) - t.z;
    }
    Eigen::MatrixXf H = A.transpose() * A;
    H.diagonal().array() += lambda;
    const Eigen::VectorXf g = A.transpose() * r;
    return ToVector(H.colPivHouseholderQr().solve(g));
}

int fitExpWithPerspective_weight_nnls(const cv::Mat& shape, const cv::Mat& basis,
                                      const std::vector<cv::Point2f>& landmarks,
                                      const std::vector<int>& mapping_3d, const cv::Mat& K, const cv::Mat& T,
                                      float f, const cv::Point2f& c, const std::vector<float>& weights,
                                      std::vector<float>& out, std::vector<float> ridge) {
    RequireArgument(mapping_3d.size() == landmarks.size(), "mapping_3d.size() == landmarks.size()");
    RequireArgument(weights.size() == landmarks.size(), "weights.size() == landmarks.size()");
    RequireArgument(size_t(basis.cols) == ridge.size(), "blenshape.cols == lambda.size()");
    CheckModel(shape, basis, mapping_3d);
    CheckMatrix(K, 3, 3, "K is a 3 x 3 CV_32F matrix");
    CheckMatrix(T, 3, 4, "T is a 3 x 4 CV_32F matrix");
    const Eigen::Index n = Eigen::Index(mapping_3d.size()), m = basis.cols;
    const RowMajorMap B = MapOf(basis);
    const Eigen::Matrix<float, 3, 4, Eigen::RowMajor> t = MapOf(T);
    const Eigen::Matrix<float, 3, 3, Eigen::RowMajor> k = MapOf(K);
    // The fourth row of moves stays zero while that of points is 1, so the translation in T shifts
    // the points but not the displacements.
    Eigen::MatrixXf points(4, n), moves = Eigen::MatrixXf::Zero(4, n * m);
    for (Eigen::Index i = 0; i < n; ++i) {
        const int v = mapping_3d[size_t(i)];
        points.col(i) << shape.at<float>(3 * v), shape.at<float>(3 * v + 1), shape.at<float>(3 * v + 2), 1.f;
        moves.block(0, i * m, 3, m) = B.middleRows(3 * v, 3);
    }
    // p holds one transformed point per landmark; d holds its m displacements, with basis column j
    // of landmark i in column i * m + j.
    const Eigen::MatrixXf p = t * points, d = t * moves;
    Eigen::MatrixXf A(2 * n, m);
    Eigen::VectorXf r(2 * n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const float z = p(2, i);
        // The clamp keeps the quotient finite for a point at or behind the camera plane. For x =
        // 2, z = 4, f = 100 and c.x = 50, u is 2 * 100 / 4 + 50 = 100.
        const float u = p(0, i) * f / std::max(z, 0.001f) + c.x, v = p(1, i) * f / std::max(z, 0.001f) + c.y;
        const float w = weights[size_t(i)];
        // K acts as an affine image transform: its first two rows are applied and its third row is
        // not read.
        r(2 * i) = k(0, 0) * u + k(0, 1) * v + k(0, 2) - landmarks[size_t(i)].x;
        r(2 * i + 1) = (k(1, 0) * u + k(1, 1) * v + k(1, 2) - landmarks[size_t(i)].y) * w;
        for (Eigen::Index j = 0; j < m; ++j) {
            const Eigen::Index col = i * m + j;
            // Each column is divided by the depth the vertex would have with that shape at weight
            // 1: z = 10 and a depth change of -2 give e = 8. The system thus stays linear in the
            // weights.
            const float e = std::max(d(2, col) + z, 0.001f);
            const float dx = d(0, col) * f / e, dy = d(1, col) * f / e;
            // The offsets c and the third column of K are absent because a constant shift cancels
            // out of a displacement.
            A(2 * i, j) = k(0, 0) * dx + k(0, 1) * dy;
            // The residual row carries the same factor w, so the plain products below already hold
            // w² and need no separate weighting.
            A(2 * i + 1, j) = (k(1, 0) * dx + k(1, 1) * dy) * w;
        }
    }
    Eigen::MatrixXf H = Gram(A);
    for (Eigen::Index j = 0; j < m; ++j) H(j, j) += ridge[size_t(j)];
    const Eigen::VectorXf g = A.transpose() * r;
    Eigen::VectorXf x = Eigen::VectorXf::Zero(m);
    // The solver gets the normal matrix and right-hand side instead of A and r, so the ridge must
    // already be on the diagonal of H.
    NNLS<Eigen::MatrixXf>::solve(H, g, x, 25, 1e-10f);
    // Written last, so an argument check that throws leaves out as the caller had it.
    out = ToVector(x);
    return 0;
}

std::vector<float> VQExpFit::fit_part_exp(const cv::Mat& basis, const cv::Mat&,
                                          const std::vector<float>& coefficients, const std::vector<int>& parts,
                                          float lambda) {
    RequireArgument(basis.type() == CV_32F && basis.dims == 2, "basis is a CV_32F matrix");
    RequireArgument(coefficients.size() == size_t(basis.cols), "coefficients.size() == basis.cols");
    // Checked up front because each part is used directly as a column number. Repeated parts are
    // accepted: they give equal columns, between which a positive lambda splits the weight evenly.
    for (int part : parts) RequireArgument(part >= 0 && part < basis.cols, "part index inside the basis");
    const RowMajorMap B = MapOf(basis);
    // Rows beyond the last whole vertex are dropped: 10 rows give 9.
    const Eigen::Index rows = 3 * (basis.rows / 3), n = Eigen::Index(parts.size());
    // The displacement of the full expression, which the chosen columns then have to reproduce as
    // closely as the ridge allows.
    const Eigen::VectorXf d =
        B.topRows(rows) * Eigen::Map<const Eigen::VectorXf>(coefficients.data(), Eigen::Index(coefficients.size()));
    Eigen::MatrixXf A(rows, n);
    for (Eigen::Index k = 0; k < n; ++k) A.col(k) = B.col(parts[size_t(k)]).head(rows);
    Eigen::MatrixXf H = A.transpose() * A;
    H.diagonal().array() += lambda;
    const Eigen::VectorXf g = A.transpose() * d;
    return ToVector(H.ldlt().solve(g));
}
