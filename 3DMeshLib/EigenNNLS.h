#ifndef NIMBO_3DMESHLIB_EIGENNNLS_H_
#define NIMBO_3DMESHLIB_EIGENNNLS_H_

#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/Householder>

// Non-negative least squares: x minimising |A·x − b| with every x[i] ≥ 0, by
// the Lawson–Hanson active-set method. The passive columns are kept as a
// compact Householder QR that is updated one column at a time as columns
// enter or leave the passive set.

namespace nnls_detail {

inline void Require(bool condition, const char* text) {
    if (!condition) throw std::invalid_argument(text);
}

}  // namespace nnls_detail

// Makes column k of mat the next column of the compact QR whose first k
// columns are already factorised: newColumn goes through reflectors 0 … k−1,
// then a new reflector is built from its rows k … m−1 (tau into hCoeffs[k],
// beta into mat(k, k), the essential part below it). tempData, when not null,
// holds mat.cols() scratch values. Throws std::invalid_argument ("k <
// mat.cols()", "k < rows", "hCoeffs.size() == mat.cols()", "newColumn.size()
// == rows") on mismatched sizes.
template <typename MatrixType, typename HCoeffs, typename Column>
void nnls_householder_qr_inplace_update(MatrixType& mat, HCoeffs& hCoeffs, const Column& newColumn,
                                        Eigen::Index k, typename MatrixType::Scalar* tempData) {
    using Scalar = typename MatrixType::Scalar;
    const Eigen::Index rows = mat.rows();
    nnls_detail::Require(k >= 0 && k < mat.cols(), "k < mat.cols()");
    nnls_detail::Require(k < rows, "k < rows");
    nnls_detail::Require(hCoeffs.size() == mat.cols(), "hCoeffs.size() == mat.cols()");
    nnls_detail::Require(newColumn.size() == rows, "newColumn.size() == rows");
    Eigen::Matrix<Scalar, Eigen::Dynamic, 1> scratch;
    if (!tempData) {
        scratch.resize(mat.cols());
        tempData = scratch.data();
    }
    mat.col(k) = newColumn;
    for (Eigen::Index i = 0; i < k; ++i) {
        auto target = mat.col(k).tail(rows - i);
        target.applyHouseholderOnTheLeft(mat.col(i).tail(rows - i - 1), hCoeffs.coeff(i), tempData + i + 1);
    }
    typename Eigen::NumTraits<Scalar>::Real beta;
    auto source = mat.col(k).tail(rows - k);
    source.makeHouseholderInPlace(hCoeffs.coeffRef(k), beta);
    mat.coeffRef(k, k) = beta;
}

// c ← the least-squares solution on the first `rank` columns of the compact
// QR: Qᵀ·c, then back substitution with the top-left triangle (first rank
// entries of c). Throws std::invalid_argument ("mat.rows() == c.size()",
// "mat.cols() == hCoeffs.size()", "mat.cols() >= rank") on mismatched sizes.
template <typename MatrixType, typename HCoeffs, typename Vector>
void nnls_householder_qr_inplace_solve(const MatrixType& mat, const HCoeffs& hCoeffs, Vector& c, Eigen::Index rank) {
    nnls_detail::Require(mat.rows() == c.size(), "mat.rows() == c.size()");
    nnls_detail::Require(mat.cols() == hCoeffs.size(), "mat.cols() == hCoeffs.size()");
    nnls_detail::Require(rank >= 0 && mat.cols() >= rank && mat.rows() >= rank, "mat.cols() >= rank");
    if (rank == 0) return;
    c.applyOnTheLeft(Eigen::householderSequence(mat.leftCols(rank), hCoeffs.head(rank)).transpose());
    mat.topLeftCorner(rank, rank).template triangularView<Eigen::Upper>().solveInPlace(c.head(rank));
}

// One solver per system matrix A (m x n); it may solve any number of right-
// hand sides. Not thread-safe.
template <typename MatrixType>
class NNLS {
public:
    using Scalar = typename MatrixType::Scalar;
    using Index = Eigen::Index;
    using Vector = Eigen::Matrix<Scalar, Eigen::Dynamic, 1>;

    // lsLimit: most passive least-squares solves per solve (≤ 0: no limit of
    // the caller's; the solver still stops after 30·(n + 1)); eps: the
    // optimality tolerance on the gradient.
    explicit NNLS(const MatrixType& A, int lsLimit = -1, Scalar eps = Scalar(1e-10))
        : _lsLimit(lsLimit), _eps(eps), _A(A), _AtA(A.transpose() * A), _x(Vector::Zero(A.cols())),
          _w(Vector::Zero(A.cols())), _y(Vector::Zero(A.cols())), _P(A.cols()), _QR(A.rows(), A.cols()),
          hCoeffs(A.cols()), _work(A.cols()) {}

    // Solves for b (m entries) into x(). false only for a b of another
    // length; when a limit ends the search, x() is the last iterate (non-
    // negative, zero off the passive set).
    bool solve(const Vector& b) {
        const Index m = _A.rows(), n = _A.cols();
        if (b.size() != m) return false;
        _lsCount = 0;
        _x.setZero();
        for (Index i = 0; i < n; ++i) _P[size_t(i)] = i;
        _Np = 0;
        _Atb = _A.transpose() * b;
        const int limit = _lsLimit > 0 ? _lsLimit : 30 * int(n + 1);
        for (;;) {
            _w = _Atb;
            _w.noalias() -= _AtA * _x;
            // The passive set never outgrows the rows the QR can hold.
            if (_Np == n || _Np == m) return true;
            Index best = _Np;
            Scalar max_w = _w[_P[size_t(_Np)]];
            for (Index i = _Np + 1; i < n; ++i) {
                if (_w[_P[size_t(i)]] > max_w) {
                    max_w = _w[_P[size_t(i)]];
                    best = i;
                }
            }
            if (!(max_w - _eps >= 0)) return true;
            _moveToP(best);
            while (_lsCount < limit) {
                _solveLS_P(b);
                Scalar t = std::numeric_limits<Scalar>::max();
                Index candidate = -1;
                for (Index i = 0; i < _Np; ++i) {
                    const Index j = _P[size_t(i)];
                    if (_y[j] < 0) {
                        const Scalar s = -_x[j] / (_y[j] - _x[j]);
                        if (t > s) {
                            t = s;
                            candidate = i;
                        }
                    }
                }
                if (candidate < 0) {
                    _x = _y;
                    break;
                }
                for (Index i = 0; i < _Np; ++i) {
                    const Index j = _P[size_t(i)];
                    _x[j] = (_y[j] - _x[j]) * t + _x[j];
                }
                // Exactly zero, whatever the rounding of the step.
                _x[_P[size_t(candidate)]] = 0;
                _moveToZ(candidate);
            }
        }
    }

    // Solves A·x ≈ b on a new solver; x is written only on success.
    static bool solve(const MatrixType& A, const Vector& b, Vector& x, int lsLimit = -1, Scalar eps = Scalar(1e-10)) {
        NNLS solver(A, lsLimit, eps);
        if (!solver.solve(b)) return false;
        x = solver.x();
        return true;
    }

    const Vector& x() const { return _x; }
    // Passive solves of the last solve.
    int lsCount() const { return _lsCount; }

private:
    void _moveToP(Index pos) {
        std::swap(_P[size_t(pos)], _P[size_t(_Np)]);
        ++_Np;
        const Index k = _Np - 1;
        nnls_householder_qr_inplace_update(_QR, hCoeffs, _A.col(_P[size_t(k)]), k, _work.data());
    }

    void _moveToZ(Index pos) {
        std::swap(_P[size_t(pos)], _P[size_t(_Np - 1)]);
        --_Np;
        for (Index k = pos; k < _Np; ++k)
            nnls_householder_qr_inplace_update(_QR, hCoeffs, _A.col(_P[size_t(k)]), k, _work.data());
    }

    void _solveLS_P(const Vector& b) {
        nnls_detail::Require(_Np > 0, "_Np > 0");
        Vector c = b;
        nnls_householder_qr_inplace_solve(_QR, hCoeffs, c, _Np);
        _y.setZero();
        for (Index i = 0; i < _Np; ++i) _y[_P[size_t(i)]] = c[i];
        ++_lsCount;
    }

    int _lsLimit;
    int _lsCount = 0;
    Index _Np = 0;
    Scalar _eps;
    MatrixType _A;
    MatrixType _AtA;
    Vector _x;
    Vector _w;
    Vector _y;
    Vector _Atb;
    std::vector<Index> _P;
    MatrixType _QR;
    Vector hCoeffs;
    Vector _work;
};

#endif  // NIMBO_3DMESHLIB_EIGENNNLS_H_
