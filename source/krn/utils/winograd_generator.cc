/*
 * Builds the matrices of a Winograd convolution and brings kernels into the transformed domain.
 * The constructor derives A_, G_ and B_ from one set of interpolation points, so the three belong
 * together. A caller then gets a blocked destination from allocTransformWeight and passes it to
 * transformWeight, which computes G * K * G^T for each output and input channel pair and scatters
 * the result over the blocks. Both read the layout choice from transform_inner_, so the
 * destination must come from a generator with the same setting. A CMatrix pairs a shared buffer
 * with its dimensions.
 */
#include "krn/utils/winograd_generator.h"

#include <cmath>
#include <cstring>

#include "krn/core/macro.h"

namespace krni {

namespace {

inline float* Data(const CMatrix& m) {
    return m.first.get();
}
// Two-dimensional matrices keep their width first and are stored row by row; the five-dimensional
// weight blocks are read through strides instead.
inline int Width(const CMatrix& m) {
    return m.second[0];
}
inline int Height(const CMatrix& m) {
    return m.second[1];
}

long ElementCount(const std::vector<int>& dims) {
    long count = 1;
    for (int d : dims) count *= d;
    return count;
}

// dst[i][j] = src[j][i], in dst's own shape.
void Transpose(CMatrix& dst, const CMatrix& src) {
    // src needs at least as many columns as dst has rows, and the buffers must differ, as elements
    // are written while others are still to be read.
    const int w = Width(dst), h = Height(dst), src_w = Width(src);
    float* d = Data(dst);
    const float* s = Data(src);
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            d[i * w + j] = s[j * src_w + i];
        }
    }
}

// c = x * y, each sum starting at 0 over k ascending.
void Multiply(CMatrix& c, const CMatrix& x, const CMatrix& y) {
    // The inner length comes from x alone; y must have that many rows. c must not share a buffer
    // with x or y.
    const int w = Width(c), h = Height(c), e = Width(x);
    float* dst = Data(c);
    const float* xs = Data(x);
    const float* ys = Data(y);
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < e; ++k) {
                sum += xs[i * e + k] * ys[k * w + j];
            }
            dst[i * w + j] = sum;
        }
    }
}

// k x alpha block: row q holds x_i^q at the finite points and, in the last
// column, 1 for the last row only (the point at infinity).
CMatrix Vandermonde(const std::vector<float>& points, int k) {
    const int alpha = static_cast<int>(points.size());
    CMatrix v = CMatrixCreate(alpha, k);
    float* d = Data(v);
    for (int q = 0; q < k; ++q) {
        for (int i = 0; i < alpha - 1; ++i) {
            // powf(0, 0) is 1, so row 0 is all ones over the finite points, including the point 0.
            d[q * alpha + i] = powf(points[i], static_cast<float>(q));
        }
        d[q * alpha + alpha - 1] = q == k - 1 ? 1.0f : 0.0f;
    }
    return v;
}

}  // namespace

CMatrix CMatrixCreate(int width, int height) {
    return CMatrixCreate(std::vector<int>{width, height});
}

CMatrix CMatrixCreate(const std::vector<int>& dims) {
    const long count = ElementCount(dims);
    // The trailing () zeroes the buffer. polyMulti adds into it and the constructor sets only
    // non-zero entries, so both depend on that. An empty shape still gets one element.
    std::shared_ptr<float> data(new float[count > 0 ? count : 1](), std::default_delete<float[]>());
    return CMatrix(data, dims);
}

std::vector<int> CMatrixGetStrides(CMatrix& matrix) {
    const std::vector<int>& dims = matrix.second;
    std::vector<int> strides(dims.size());
    // Dividing the total by each dimension in turn, outermost first, leaves the elements per step:
    // {16, 2, 1, 4, 4} has 512 elements and strides 32, 16, 16, 4, 1.
    long stride = ElementCount(dims);
    for (size_t i = 0; i < dims.size(); ++i) {
        stride = dims[i] != 0 ? stride / dims[i] : 0;
        strides[i] = static_cast<int>(stride);
    }
    return strides;
}

// Coefficients are stored in ascending powers: {-1, 1} times {1, 1}, that is (x - 1)(x + 1), gives
// {-1, 0, 1}.
CMatrix polyMulti(CMatrix a, CMatrix b) {
    const int len_a = Width(a), len_b = Width(b);
    CMatrix result = CMatrixCreate(len_a + len_b - 1, 1);
    float* r = Data(result);
    const float* pa = Data(a);
    const float* pb = Data(b);
    for (int k = 0; k < len_b; ++k) {
        for (int l = 0; l < len_a; ++l) {
            r[k + l] += pa[l] * pb[k];
        }
    }
    return result;
}

WinogradGenerator::WinogradGenerator(int unit, int kernel_size, float interp, bool transform_inner)
    : unit_(unit), kernel_size_(kernel_size), transform_inner_(transform_inner) {
    // alpha counts all the points and n the finite ones. Unit 2 with kernel size 3 gives alpha 4
    // and n 3, with finite points 0, s and -s.
    const int alpha = unit + kernel_size - 1;
    const int n = alpha - 1;

    // 0, s, -s, 2s, -2s, ...; the last slot stands for infinity.
    std::vector<float> points(alpha, 0.0f);
    for (int i = 0; i + 1 < alpha; ++i) {
        const int sign = i % 2 == 0 ? 1 : -1;
        points[i + 1] = static_cast<float>(sign * (i / 2 + 1)) * interp;
    }

    A_ = CMatrixCreate(unit, alpha);
    Transpose(A_, Vandermonde(points, unit));
    G_ = CMatrixCreate(kernel_size, alpha);
    Transpose(G_, Vandermonde(points, kernel_size));

    // Lagrange basis of the n finite points, one polynomial per row.
    CMatrix lagrange = CMatrixCreate(n, n);
    // Polynomial i is 1 at point i and 0 at the other finite points. For points 0, 1, -1 the first
    // is 1 - x^2, stored as {1, 0, -1}.
    for (int i = 0; i < n; ++i) {
        CMatrix poly = CMatrixCreate(1, 1);
        Data(poly)[0] = 1.0f;
        float denominator = 1.0f;
        for (int j = 0; j < n; ++j) {
            if (j == i) continue;
            CMatrix factor = CMatrixCreate(2, 1);
            Data(factor)[0] = -points[j];
            Data(factor)[1] = 1.0f;
            poly = polyMulti(poly, factor);
            denominator *= points[i] - points[j];
        }
        for (int k = 0; k < n; ++k) {
            Data(lagrange)[i * n + k] = Data(poly)[k] / denominator;
        }
    }

    // An identity with one more column, -x_i^n, which accounts for the leading coefficient carried
    // by the point at infinity.
    CMatrix e = CMatrixCreate(alpha, n);
    for (int i = 0; i < n; ++i) {
        Data(e)[i * alpha + i] = 1.0f;
        Data(e)[i * alpha + alpha - 1] = -powf(points[i], static_cast<float>(n));
    }

    CMatrix lagrange_t = CMatrixCreate(n, n);
    Transpose(lagrange_t, lagrange);
    CMatrix b_finite = CMatrixCreate(alpha, n);
    // Column j now has the coefficients of basis polynomial j. The last column is minus the
    // interpolation of x^n; with the 1 set in the corner below it becomes the product of all (x -
    // x_i), such as {0, -1, 0, 1} for points 0, 1, -1.
    Multiply(b_finite, lagrange_t, e);

    B_ = CMatrixCreate(alpha, alpha);
    // b_finite and B_ have the same width, so its n rows copy as one run and the last row stays
    // zero apart from the corner.
    std::memcpy(Data(B_), Data(b_finite), sizeof(float) * n * alpha);
    Data(B_)[alpha * alpha - 1] = 1.0f;
}

CMatrix WinogradGenerator::allocTransformWeight(int output_channel, int input_channel, int kernel_h, int kernel_w,
                                                int unit_ci, int unit_co) {
    const int alpha = unit_ + kernel_size_ - 1;
    // Rounds up to whole blocks: 5 channels in units of 4 take (5 + 3) / 4 = 2.
    const int ci_c = (input_channel + unit_ci - 1) / unit_ci;
    const int co_c = (output_channel + unit_co - 1) / unit_co;
    if (transform_inner_) {
        return CMatrixCreate(std::vector<int>{co_c, alpha * alpha, ci_c, unit_ci, unit_co});
    }
    return CMatrixCreate(std::vector<int>{alpha * alpha, co_c, ci_c, unit_ci, unit_co});
}

void WinogradGenerator::transformWeight(CMatrix& dest, const float* source, int output_channel, int input_channel,
                                        int kernel_h, int kernel_w) {
    const int r = kernel_size_;
    const int alpha = unit_ + r - 1;
    if (kernel_h != r) {
        // The source holds kernel_h x kernel_h taps per kernel: reading r x r would overrun it.
        LOGE("winograd kernel size %d does not match the generator's %d\n", kernel_h, r);
        return;
    }
    const std::vector<int> strides = CMatrixGetStrides(dest);
    const int unit_ci = dest.second[3], unit_co = dest.second[4];
    // The two layouts swap the first two dimensions; picking the strides here lets the store below
    // serve both.
    const int stride_a = transform_inner_ ? strides[1] : strides[0];
    const int stride_o = transform_inner_ ? strides[0] : strides[1];
    float* dst = Data(dest);
    // A partly filled last block has lanes the loops never write, and these must read as zero.
    if (input_channel % unit_ci != 0 || output_channel % unit_co != 0) {
        std::memset(dst, 0, sizeof(float) * ElementCount(dest.second));
    }

    const float* g = Data(G_);
    // Same products and summation order as the general path below, without
    // temporary matrices.
    const bool unrolled = r == 3 && alpha == 4 && unit_ci == 4 && unit_co == 4;
    CMatrix gt = CMatrixCreate(alpha, r);
    Transpose(gt, G_);
    CMatrix kernel = CMatrixCreate(r, r);
    CMatrix gk = CMatrixCreate(r, alpha);
    CMatrix t = CMatrixCreate(alpha, alpha);

    for (int o = 0; o < output_channel; ++o) {
        for (int c = 0; c < input_channel; ++c) {
            // Kernels lie one after another, input channels varying faster than output channels.
            // The cast to long precedes the products to keep them from overflowing an int.
            const float* k = source + (static_cast<long>(o) * input_channel + c) * r * r;
            float values[64];
            const float* tv = nullptr;
            if (unrolled) {
                float gk3[4][3];
                for (int i = 0; i < 4; ++i) {
                    for (int q = 0; q < 3; ++q) {
                        // The leading 0.0f mirrors the start value in Multiply: a sum of negative
                        // zeros comes out as +0 on both paths.
                        gk3[i][q] = 0.0f + g[i * 3 + 0] * k[0 * 3 + q] + g[i * 3 + 1] * k[1 * 3 + q] +
                                    g[i * 3 + 2] * k[2 * 3 + q];
                    }
                }
                for (int i = 0; i < 4; ++i) {
                    for (int j = 0; j < 4; ++j) {
                        values[i * 4 + j] =
                            0.0f + gk3[i][0] * g[j * 3 + 0] + gk3[i][1] * g[j * 3 + 1] + gk3[i][2] * g[j * 3 + 2];
                    }
                }
                tv = values;
            } else {
                std::memcpy(Data(kernel), k, sizeof(float) * r * r);
                Multiply(gk, G_, kernel);
                Multiply(t, gk, gt);
                tv = Data(t);
            }
            // Within a block the output lane varies fastest. With 8 outputs, 4 inputs, units of 4
            // and strides 32, 16, 16, 4, 1, o = 5 and c = 2 give 16 + 0 + 8 + 1 = 25, and element
            // j = 3 lands at 25 + 96 = 121.
            const long base = static_cast<long>(o / unit_co) * stride_o + static_cast<long>(c / unit_ci) * strides[2] +
                              (c % unit_ci) * unit_co + (o % unit_co);
            for (int j = 0; j < alpha * alpha; ++j) {
                dst[base + static_cast<long>(j) * stride_a] = tv[j];
            }
        }
    }
}

}  // namespace krni
