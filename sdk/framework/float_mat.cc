/*
 * Small dense matrix arithmetic on rows of doubles, with inversion as the central piece. invert
 * factors a copy of its input into triangular halves while recording a row order, uses permute to
 * bring the factors and an identity matrix into that order, then solves for the inverse by
 * substitution. Unsuitable shapes show up as zero results or an unchanged argument, not as errors.
 */
#include "sdk/framework/float_mat.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vqailib {

float_mat::float_mat(size_t rows, size_t columns, double value)
    : std::vector<std::vector<double>>(rows, std::vector<double>(columns, value)) {}

float_mat::float_mat(const std::vector<double>& v) : std::vector<std::vector<double>>(1, v) {}

void permute(float_mat& m, std::vector<int>& idx) {
    const size_t n = m.nr_rows();
    if (idx.size() != n) {
        return;
    }
    std::vector<bool> seen(n, false);
    for (int i : idx) {
        if (i < 0 || static_cast<size_t>(i) >= n || seen[static_cast<size_t>(i)]) {
            return;
        }
        seen[static_cast<size_t>(i)] = true;
    }
    // at[p]: the incoming row now at position p; where[r]: position of row r.
    std::vector<size_t> at(n);
    std::vector<size_t> where(n);
    for (size_t i = 0; i < n; ++i) {
        at[i] = i;
        where[i] = i;
    }
    for (size_t i = 0; i < n; ++i) {
        // Earlier swaps may have moved the wanted row, hence the lookup. With idx {1, 2, 0}, rows
        // A B C become B A C, then B C A.
        const size_t from = where[static_cast<size_t>(idx[i])];
        if (from != i) {
            m[i].swap(m[from]);
            std::swap(at[i], at[from]);
            where[at[i]] = i;
            where[at[from]] = from;
        }
    }
}

// Elements are read without a length check, so each row must be at least as long as its matrix's
// first.
float_mat operator*(const float_mat& a, const float_mat& b) {
    const size_t rows = a.nr_rows();
    const size_t cols = b.nr_cols();
    const size_t inner = a.nr_cols();
    float_mat product(rows, cols, 0.0);
    if (inner != b.nr_rows()) {
        return product;
    }
    for (size_t i = 0; i < rows; ++i) {
        for (size_t j = 0; j < cols; ++j) {
            double sum = 0.0;
            for (size_t k = 0; k < inner; ++k) {
                sum += a[i][k] * b[k][j];
            }
            product[i][j] = sum;
        }
    }
    return product;
}

float_mat transpose(const float_mat& m) {
    const size_t rows = m.nr_rows();
    const size_t cols = m.nr_cols();
    float_mat t(cols, rows, 0.0);
    for (size_t i = 0; i < rows; ++i) {
        for (size_t j = 0; j < cols && j < m[i].size(); ++j) {
            t[j][i] = m[i][j];
        }
    }
    return t;
}

float_mat invert(const float_mat& m) {
    const size_t k = m.nr_rows();
    float_mat zeros(k, m.nr_cols(), 0.0);
    std::vector<double> scale(k, 0.0);
    for (size_t i = 0; i < k; ++i) {
        if (m[i].size() != k) {
            return zeros;
        }
        double largest = 0.0;
        for (double v : m[i]) {
            largest = std::max(largest, std::fabs(v));
        }
        if (largest == 0.0) {
            return zeros;
        }
        // Lets pivots compare by size relative to their row: in column 0 of (10, 1000) and (1, 1),
        // 10 / 1000 loses to 1 / 1.
        scale[i] = 1.0 / largest;
    }
    float_mat e(k, k, 0.0);
    for (size_t i = 0; i < k; ++i) {
        e[i][i] = 1.0;
    }
    float_mat w = m;
    std::vector<int> idx(k);
    for (size_t i = 0; i < k; ++i) {
        idx[i] = static_cast<int>(i);
    }

    // Crout's decomposition of the rows in idx order: L below the diagonal
    // (unit diagonal implied), U on and above it.
    for (size_t j = 0; j < k; ++j) {
        size_t pivot = j;
        double best = -1.0;
        for (size_t q = j; q < k; ++q) {
            const size_t row = static_cast<size_t>(idx[q]);
            const double value = std::fabs(w[row][j]) * scale[row];
            if (value > best) {
                best = value;
                pivot = q;
            }
        }
        // Swaps entries of idx alone; the rows of w stay put until permute.
        std::swap(idx[j], idx[pivot]);
        for (size_t i = 0; i < k; ++i) {
            std::vector<double>& row = w[static_cast<size_t>(idx[i])];
            const size_t p = std::min(i, j);
            for (size_t q = 0; q < p; ++q) {
                // Needs i ascending: rows earlier in idx order must already hold their final value
                // in column j. Rows (4, 3) and (2, 1) end as (4, 3) and (0.5, -0.5).
                row[j] -= row[q] * w[static_cast<size_t>(idx[q])][j];
            }
            if (i > j) {
                row[j] /= w[static_cast<size_t>(idx[j])][j];
            }
        }
    }
    // Both take the same order: the permuted identity is the right-hand side that matches the
    // reordered factors.
    permute(w, idx);
    permute(e, idx);

    // Forward substitution through L, without a division because its diagonal is one.
    for (size_t i = 1; i < k; ++i) {
        for (size_t q = 0; q < i; ++q) {
            for (size_t c = 0; c < k; ++c) {
                e[i][c] -= w[i][q] * e[q][c];
            }
        }
    }
    // Back substitution through U, from the last row up, since row i needs the finished rows below
    // it. The 2 x 2 example gives (-0.5, 1.5) and (1, -2).
    for (size_t i = k; i-- > 0;) {
        for (size_t q = k - 1; q > i; --q) {
            for (size_t c = 0; c < k; ++c) {
                e[i][c] -= w[i][q] * e[q][c];
            }
        }
        for (size_t c = 0; c < k; ++c) {
            e[i][c] /= w[i][i];
        }
    }
    return e;
}

}  // namespace vqailib
