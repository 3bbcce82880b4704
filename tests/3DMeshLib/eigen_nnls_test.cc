/*
 * Tests a least-squares solver whose solution may not go below zero, together with the incremental
 * QR routines declared beside it. Answers are compared with an exhaustive search, with a known
 * solution, or with Eigen's own QR. The solver lets columns in one at a time and solves a smaller
 * system after each, and lsCount reports how many such solves were run. The remaining cases cover
 * the limit on that count and inputs whose sizes do not fit.
 */
#include "3DMeshLib/EigenNNLS.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Eigen::MatrixXf;
using Eigen::VectorXf;
using Solver = NNLS<MatrixXf>;

// The true optimum by brute force: the best feasible least-squares solution
// over every subset of columns (full column rank makes it unique).
VectorXf BruteForce(const MatrixXf& A, const VectorXf& b) {
    const int n = int(A.cols());
    // Starts from the all-zero solution, whose residual is |b|². That covers the empty subset,
    // which is why the masks begin at 1.
    VectorXf best = VectorXf::Zero(n);
    float best_residual = b.squaredNorm();
    for (int mask = 1; mask < (1 << n); ++mask) {
        std::vector<int> cols;
        for (int j = 0; j < n; ++j)
            if (mask & (1 << j)) cols.push_back(j);
        MatrixXf sub(A.rows(), Eigen::Index(cols.size()));
        for (size_t k = 0; k < cols.size(); ++k) sub.col(Eigen::Index(k)) = A.col(cols[k]);
        const VectorXf z = sub.colPivHouseholderQr().solve(b);
        // A subset whose free solution has a negative entry is infeasible. The optimum is not
        // lost, because it equals the free solution over the columns it actually uses.
        if (z.minCoeff() < 0) continue;
        VectorXf x = VectorXf::Zero(n);
        for (size_t k = 0; k < cols.size(); ++k) x[cols[k]] = z[Eigen::Index(k)];
        const float residual = (A * x - b).squaredNorm();
        if (residual < best_residual) {
            best_residual = residual;
            best = x;
        }
    }
    return best;
}

TEST(EigenNNLSTest, MatchesTheBruteForceOptimum) {
    for (int seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::srand(unsigned(seed));
        const int rows = seed % 2 ? 8 : 5;  // tall and square systems
        const MatrixXf A = MatrixXf::Random(rows, 5) + 2.f * MatrixXf::Identity(rows, 5);
        const VectorXf b = VectorXf::Random(rows);
        // Filled with an infeasible value so that a solver that left entries unwritten, or started
        // from the caller's x, would be noticed.
        VectorXf x = VectorXf::Constant(5, -7.f);
        ASSERT_TRUE(Solver::solve(A, b, x, 25, 1e-10f));
        EXPECT_GE(x.minCoeff(), 0.f);
        EXPECT_LT((x - BruteForce(A, b)).cwiseAbs().maxCoeff(), 1e-4f);
    }
}

TEST(EigenNNLSTest, NonNegativeLeastSquaresSolutionIsFoundAsIs) {
    std::srand(5);
    const MatrixXf A = MatrixXf::Random(7, 4) + 3.f * MatrixXf::Identity(7, 4);
    // Every entry is positive and b is built as A·truth, so the constrained optimum is truth
    // itself with a residual of zero, up to rounding.
    const VectorXf truth = (VectorXf(4) << 0.5f, 2.f, 1.f, 3.f).finished();
    Solver solver(A, -1, 1e-10f);
    ASSERT_TRUE(solver.solve(A * truth));
    EXPECT_LT((solver.x() - truth).cwiseAbs().maxCoeff(), 1e-4f);
    EXPECT_EQ(solver.lsCount(), 4);  // one feasible solve per entering column
}

TEST(EigenNNLSTest, NothingToGainGivesZeroWithoutASolve) {
    const MatrixXf A = MatrixXf::Identity(3, 3);
    Solver solver(A, 25, 1e-10f);
    // At x = 0 the gradient Aᵀb is −1 for each column, so raising any entry would only increase
    // the residual. Zero is already optimal and no solve is run.
    ASSERT_TRUE(solver.solve(-VectorXf::Ones(3)));
    EXPECT_EQ(solver.x(), VectorXf::Zero(3));
    EXPECT_EQ(solver.lsCount(), 0);
    // A right-hand side of length 2 does not fit three rows and is refused with false rather than
    // an exception.
    EXPECT_FALSE(solver.solve(VectorXf::Ones(2)));
}

TEST(EigenNNLSTest, LimitEndsTheSearchWithAFeasibleIterate) {
    // Equal gradients: the column at the earlier position enters first.
    Solver ties(MatrixXf::Identity(2, 2), 1, 1e-10f);
    // The full answer would be (1, 1), but the limit of one solve stops after the first column.
    // Reaching the limit still counts as success.
    ASSERT_TRUE(ties.solve(VectorXf::Ones(2)));
    EXPECT_EQ(ties.x(), (VectorXf(2) << 1.f, 0.f).finished());

    // Correlated columns make the second solve infeasible: after it the
    // interpolated iterate is returned.
    MatrixXf A(3, 3);
    A << 1, 0.9f, 0, 0.9f, 1, 0.2f, 0, 0.2f, 1;
    const VectorXf b = (VectorXf(3) << 1.f, 0.f, 0.5f).finished();
    for (int limit = 1; limit <= 4; ++limit) {
        Solver solver(A, limit, 1e-10f);
        ASSERT_TRUE(solver.solve(b));
        EXPECT_LE(solver.lsCount(), limit);
        EXPECT_GE(solver.x().minCoeff(), 0.f) << limit;
    }
    // A limit of 0 does not mean zero solves: the search runs on to the optimum.
    Solver unlimited(A, 0, 1e-10f);
    ASSERT_TRUE(unlimited.solve(b));
    EXPECT_LT((unlimited.x() - BruteForce(A, b)).cwiseAbs().maxCoeff(), 1e-5f);
}

TEST(EigenNNLSTest, IncrementalQRSolvesTheLeastSquaresProblem) {
    std::srand(9);
    const MatrixXf A = MatrixXf::Random(6, 3);
    const VectorXf b = VectorXf::Random(6);
    MatrixXf qr(6, 3);
    VectorXf tau(3);
    // The columns must go in from left to right, because each new one is first transformed by the
    // reflectors of those before it.
    for (Eigen::Index k = 0; k < 3; ++k) nnls_householder_qr_inplace_update(qr, tau, A.col(k), k, nullptr);
    // The solve works in place, so b is copied. Afterwards only the first three entries of c are
    // the solution.
    VectorXf c = b;
    nnls_householder_qr_inplace_solve(qr, tau, c, 3);
    const VectorXf expected = A.colPivHouseholderQr().solve(b);
    EXPECT_LT((c.head(3) - expected).cwiseAbs().maxCoeff(), 1e-4f);

    // Returns the message of an invalid_argument so that each failed precondition can be told
    // apart. Any other exception type escapes and fails the test.
    const auto text = [](auto&& call) {
        try {
            call();
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    // With two rows and three columns, k = 2 is a valid column but has no row, which reaches the
    // second check without tripping the first.
    MatrixXf small(2, 3);
    VectorXf small_tau(3), two_tau(2);
    EXPECT_EQ(text([&] { nnls_householder_qr_inplace_update(qr, tau, A.col(0), 3, nullptr); }), "k < mat.cols()");
    EXPECT_EQ(text([&] { nnls_householder_qr_inplace_update(small, small_tau, VectorXf(2), 2, nullptr); }),
              "k < rows");
    EXPECT_EQ(text([&] { nnls_householder_qr_inplace_update(qr, two_tau, A.col(0), 0, nullptr); }),
              "hCoeffs.size() == mat.cols()");
    EXPECT_EQ(text([&] { nnls_householder_qr_inplace_update(qr, tau, VectorXf(5), 0, nullptr); }),
              "newColumn.size() == rows");
    // Only the length matters here, since the size check fails before any value is read.
    VectorXf short_c(5);
    EXPECT_EQ(text([&] { nnls_householder_qr_inplace_solve(qr, tau, short_c, 3); }), "mat.rows() == c.size()");
    EXPECT_EQ(text([&] { nnls_householder_qr_inplace_solve(qr, two_tau, c, 2); }),
              "mat.cols() == hCoeffs.size()");
    EXPECT_EQ(text([&] { nnls_householder_qr_inplace_solve(qr, tau, c, 4); }), "mat.cols() >= rank");
}

}  // namespace
