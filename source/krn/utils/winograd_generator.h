#ifndef KRN_UTILS_WINOGRAD_GENERATOR_H_
#define KRN_UTILS_WINOGRAD_GENERATOR_H_

#include <memory>
#include <utility>
#include <vector>

namespace krni {

// A float array shared by its copies, with its dims. Two-dimensional matrices
// store {width, height} (inner size first) and height rows of width values;
// N-dimensional arrays store their dims outermost first.
typedef std::pair<std::shared_ptr<float>, std::vector<int>> CMatrix;

// Both start zero-filled.
CMatrix CMatrixCreate(int width, int height);
CMatrix CMatrixCreate(const std::vector<int>& dims);

// Row-major strides of the dims, outermost first.
std::vector<int> CMatrixGetStrides(CMatrix& matrix);

// Product of two polynomials given as coefficient columns (constant first).
CMatrix polyMulti(CMatrix a, CMatrix b);

// Transform matrices of the Winograd minimal filtering F(m, r) by Toom-Cook
// interpolation at 0, s, -s, 2s, -2s, ... and infinity: A (alpha x m, output),
// G (alpha x r, kernel) and B (alpha x alpha, input), alpha = m + r - 1.
class WinogradGenerator {
public:
    WinogradGenerator(int unit, int kernel_size, float interp, bool transform_inner);

    // Dims {alpha^2, ceil(oc / unit_co), ceil(ic / unit_ci), unit_ci, unit_co};
    // the first two exchanged with transform_inner. Zero-filled.
    CMatrix allocTransformWeight(int output_channel, int input_channel, int kernel_h, int kernel_w, int unit_ci,
                                 int unit_co);

    // G * g * Gt of every [oc][ic][r][r] kernel into a destination from
    // allocTransformWeight; the kernel must be r x r (kernel_w is not read).
    void transformWeight(CMatrix& dest, const float* source, int output_channel, int input_channel, int kernel_h,
                         int kernel_w);

    const CMatrix& A() const { return A_; }
    const CMatrix& G() const { return G_; }
    const CMatrix& B() const { return B_; }

private:
    CMatrix A_;
    CMatrix G_;
    CMatrix B_;
    int unit_;
    int kernel_size_;
    bool transform_inner_;
};

}  // namespace krni

#endif  // KRN_UTILS_WINOGRAD_GENERATOR_H_
