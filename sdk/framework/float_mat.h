#ifndef SDK_FRAMEWORK_FLOAT_MAT_H_
#define SDK_FRAMEWORK_FLOAT_MAT_H_

#include <cstddef>
#include <vector>

namespace vqailib {

// A small dense matrix of doubles kept as a list of rows. The row count is the
// number of rows, the column count the length of the first row (0 without
// rows). Sized for the least-squares fits of the smoother, not for speed.
class float_mat : public std::vector<std::vector<double>> {
public:
    // rows x columns copies of value; with 0 columns, `rows` empty rows.
    float_mat(size_t rows, size_t columns, double value = 0.0);
    float_mat(const float_mat& other) = default;
    float_mat& operator=(const float_mat& other) = default;
    // One row equal to v.
    explicit float_mat(const std::vector<double>& v);

    size_t nr_rows() const { return size(); }
    size_t nr_cols() const { return empty() ? 0 : front().size(); }
};

// Reorders the rows of m in place so that row i becomes the row that stood at
// position idx[i], by row swaps. An idx that is not a permutation of m's rows
// leaves m unchanged.
void permute(float_mat& m, std::vector<int>& idx);

// The matrix product (sums over k in increasing order); a's rows x b's
// columns of zeros when a's column count differs from b's row count.
float_mat operator*(const float_mat& a, const float_mat& b);

// Columns x rows, element [j][i] = m[i][j]; the column count is the first
// row's.
float_mat transpose(const float_mat& m);

// Inverse by LU decomposition with scaled partial pivoting (pivots chosen on
// the column's values before its reduction). A matrix that is not square or
// has a row of zeros gives a zero matrix of its own shape; a singular one
// gives non-finite values.
float_mat invert(const float_mat& m);

}  // namespace vqailib

#endif  // SDK_FRAMEWORK_FLOAT_MAT_H_
