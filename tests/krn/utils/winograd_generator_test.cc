/*
 * Checks the Winograd matrices and weight transform of WinogradGenerator against plain arithmetic.
 * Small double-precision helpers copy the generator's float matrices into nested vectors and
 * multiply them, so the expected values do not come from the code under test. The first tests pin
 * the matrices for one size and then use them to reproduce direct correlation in one and two
 * dimensions. The later ones call allocTransformWeight before transformWeight and compare the
 * packed buffer element by element across packings and axis orders. The last one checks the
 * polynomial product on its own.
 */
#include "krn/utils/winograd_generator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using krni::CMatrix;
using krni::WinogradGenerator;

// Row-major rows x cols copy of a 2-D CMatrix ({width, height}).
std::vector<std::vector<double>> Rows(const CMatrix& m) {
    const int w = m.second[0], h = m.second[1];
    std::vector<std::vector<double>> rows(h, std::vector<double>(w));
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) rows[i][j] = m.first.get()[i * w + j];
    return rows;
}

using Matrix = std::vector<std::vector<double>>;

// Plain triple loop in double. The row length of a must equal the row count of b, and b needs at
// least one row because its width is read from b[0].
Matrix Mul(const Matrix& a, const Matrix& b) {
    Matrix c(a.size(), std::vector<double>(b[0].size(), 0.0));
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b[0].size(); ++j)
            for (size_t k = 0; k < b.size(); ++k) c[i][j] += a[i][k] * b[k][j];
    return c;
}

// Takes the new row count from a[0], so a must have at least one row.
Matrix T(const Matrix& a) {
    Matrix t(a[0].size(), std::vector<double>(a.size()));
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < a[0].size(); ++j) t[j][i] = a[i][j];
    return t;
}

// The seed is fixed by the caller, so a failing case repeats with the same numbers. Callers pass
// different seeds to keep kernel and data independent.
Matrix Random(size_t rows, size_t cols, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    Matrix m(rows, std::vector<double>(cols));
    for (auto& r : m)
        for (auto& x : r) x = dist(rng);
    return m;
}

TEST(WinogradGeneratorTest, F23Matrices) {
    WinogradGenerator gen(2, 3, 1.0f, false);
    // The first three rows are the powers of the points 0, 1 and -1; the last row stands for the
    // point at infinity and picks the highest coefficient. G below follows the same pattern with
    // three powers.
    EXPECT_EQ(Rows(gen.A()), (Matrix{{1, 0}, {1, 1}, {1, -1}, {0, 1}}));
    EXPECT_EQ(Rows(gen.G()), (Matrix{{1, 0, 0}, {1, 1, 1}, {1, -1, 1}, {0, 0, 1}}));
    // B is applied transposed, so its columns are the data filters: d0 - d2, (d1 + d2) / 2, (d2 -
    // d1) / 2 and d3 - d1. With A and G above, the first output sums to d0 k0 + d1 k1 + d2 k2.
    EXPECT_EQ(Rows(gen.B()), (Matrix{{1, 0, 0, 0}, {0, 0.5, -0.5, -1}, {-1, 0.5, 0.5, 0}, {0, 0, 0, 1}}));
}

TEST(WinogradGeneratorTest, TransformsComputeCorrelation) {
    struct Case {
        int m, r;
        float s;
    };
    // The cases give alpha 4, 6, 4 and 6, covering odd and even kernel sizes and both scales.
    for (const Case& c : {Case{2, 3, 1.0f}, Case{4, 3, 0.5f}, Case{3, 2, 1.0f}, Case{2, 5, 0.5f}}) {
        WinogradGenerator gen(c.m, c.r, c.s, false);
        const Matrix a = Rows(gen.A()), g = Rows(gen.G()), b = Rows(gen.B());
        const int alpha = c.m + c.r - 1;

        // 1-D: y = At [(G k) . (Bt d)] equals sum_j d[i + j] k[j].
        const Matrix k = Random(c.r, 1, 1), d = Random(alpha, 1, 2);
        const Matrix gk = Mul(g, k), bd = Mul(T(b), d);
        Matrix prod(alpha, std::vector<double>(1));
        // The alpha elementwise products are where the method saves work: 4 multiplications for m
        // = 2, r = 3, where the direct sums take 6.
        for (int i = 0; i < alpha; ++i) prod[i][0] = gk[i][0] * bd[i][0];
        const Matrix y = Mul(T(a), prod);
        for (int i = 0; i < c.m; ++i) {
            double direct = 0.0;
            for (int j = 0; j < c.r; ++j) direct += d[i + j][0] * k[j][0];
            // The sums run in double but the matrices come from float storage, so the results
            // match to a tolerance and not exactly.
            EXPECT_NEAR(y[i][0], direct, 1e-4) << c.m << "," << c.r << " @" << i;
        }

        // 2-D: Y = At [(G K Gt) . (Bt D B)] A.
        const Matrix kk = Random(c.r, c.r, 3), dd = Random(alpha, alpha, 4);
        const Matrix u = Mul(Mul(g, kk), T(g)), v = Mul(Mul(T(b), dd), b);
        Matrix uv(alpha, std::vector<double>(alpha));
        for (int i = 0; i < alpha; ++i)
            for (int j = 0; j < alpha; ++j) uv[i][j] = u[i][j] * v[i][j];
        const Matrix yy = Mul(Mul(T(a), uv), a);
        for (int i = 0; i < c.m; ++i)
            for (int j = 0; j < c.m; ++j) {
                double direct = 0.0;
                for (int p = 0; p < c.r; ++p)
                    for (int q = 0; q < c.r; ++q) direct += dd[i + p][j + q] * kk[p][q];
                EXPECT_NEAR(yy[i][j], direct, 1e-4) << c.m << "," << c.r << " @" << i << "," << j;
            }
    }
}

// Weights are ordered output, input, row, column, and the fixed seed gives every call with the
// same sizes the same values.
std::vector<float> RandomWeights(int oc, int ic, int r) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> w(oc * ic * r * r);
    for (auto& x : w) x = dist(rng);
    return w;
}

TEST(WinogradGeneratorTest, TransformWeightLayoutAndPadding) {
    // 6 outputs x 4 inputs with 4 x 4 packing: coC = 2, the two missing output
    // channels of the second block stay zero.
    const int oc = 6, ic = 4, r = 3, alpha = 4;
    WinogradGenerator gen(2, r, 1.0f, false);
    const std::vector<float> weights = RandomWeights(oc, ic, r);
    CMatrix packed = gen.allocTransformWeight(oc, ic, r, r, 4, 4);
    // 16 is alpha squared, 2 is 6 outputs rounded up to blocks of 4, and 1 is the single block of
    // 4 inputs. One transform position therefore spans 2 * 1 * 4 * 4 = 32 floats, the first
    // stride.
    EXPECT_EQ(packed.second, (std::vector<int>{16, 2, 1, 4, 4}));
    EXPECT_EQ(krni::CMatrixGetStrides(packed), (std::vector<int>{32, 16, 16, 4, 1}));
    // Fills the whole buffer with a non-zero value, so zeros found later in the padding must have
    // been written by transformWeight and not left over from allocation.
    std::fill(packed.first.get(), packed.first.get() + 16 * 32, 42.0f);
    gen.transformWeight(packed, weights.data(), oc, ic, r, r);

    // Reference values from the 1 x 1 packing (the general path), in double
    // for a loose check of G K Gt.
    CMatrix plain = gen.allocTransformWeight(oc, ic, r, r, 1, 1);
    gen.transformWeight(plain, weights.data(), oc, ic, r, r);
    const Matrix g = Rows(gen.G());
    const float* p = packed.first.get();
    const float* q = plain.first.get();
    // Runs to the padded count of 8, not to oc, so that the two missing channels are visited as
    // well.
    for (int o = 0; o < 8; ++o) {
        for (int i = 0; i < ic; ++i) {
            Matrix k(r, std::vector<double>(r));
            // For the padding channels k stays zero, and the guard keeps the index from running
            // past the end of weights.
            if (o < oc)
                for (int y = 0; y < r; ++y)
                    for (int x = 0; x < r; ++x) k[y][x] = weights[((o * ic + i) * r + y) * r + x];
            const Matrix t = Mul(Mul(g, k), T(g));
            for (int j = 0; j < alpha * alpha; ++j) {
                // Inside a 4 x 4 block the output channel varies fastest. For o = 5, i = 2, j = 3
                // the index is 96 + 16 + 8 + 1 = 121. No input block term is needed because ic
                // fits in one block.
                const float v = p[j * 32 + (o / 4) * 16 + (i % 4) * 4 + (o % 4)];
                if (o >= oc) {
                    EXPECT_EQ(v, 0.0f) << o;
                    continue;
                }
                // The unrolled 3x3 path agrees bit for bit with the general one.
                EXPECT_EQ(v, q[j * oc * ic + o * ic + i]) << o << "," << i << "," << j;
                EXPECT_NEAR(v, t[j / alpha][j % alpha], 1e-5);
            }
        }
    }
}

TEST(WinogradGeneratorTest, InnerLayoutSwapsOuterAxes) {
    const int oc = 8, ic = 4, r = 3;
    WinogradGenerator outer(2, r, 1.0f, false), inner(2, r, 1.0f, true);
    const std::vector<float> weights = RandomWeights(oc, ic, r);
    CMatrix a = outer.allocTransformWeight(oc, ic, r, r, 4, 4);
    CMatrix b = inner.allocTransformWeight(oc, ic, r, r, 4, 4);
    EXPECT_EQ(b.second, (std::vector<int>{2, 16, 1, 4, 4}));
    outer.transformWeight(a, weights.data(), oc, ic, r, r);
    inner.transformWeight(b, weights.data(), oc, ic, r, r);
    // The same 4 x 4 block is found at two places: for j = 3, blk = 1, e = 5 the outer layout
    // reads 96 + 16 + 5 = 117 and the inner one 256 + 48 + 5 = 309.
    for (int j = 0; j < 16; ++j)
        for (int blk = 0; blk < 2; ++blk)
            for (int e = 0; e < 16; ++e)
                ASSERT_EQ(a.first.get()[j * 32 + blk * 16 + e], b.first.get()[blk * 256 + j * 16 + e]);
}

TEST(WinogradGeneratorTest, PolynomialProduct) {
    // (1 + 2x)(3 - x + x^2) = 3 + 5x - x^2 + 2x^3
    CMatrix a = krni::CMatrixCreate(2, 1), b = krni::CMatrixCreate(3, 1);
    // Coefficients run from the constant term upwards, and the product of lengths 2 and 3 has 2 +
    // 3 - 1 = 4 of them.
    const float av[] = {1, 2}, bv[] = {3, -1, 1};
    std::memcpy(a.first.get(), av, sizeof(av));
    std::memcpy(b.first.get(), bv, sizeof(bv));
    CMatrix c = krni::polyMulti(a, b);
    ASSERT_EQ(c.second[0], 4);
    EXPECT_EQ(std::vector<float>(c.first.get(), c.first.get() + 4), (std::vector<float>{3, 5, -1, 2}));
}

}  // namespace
