/*
 * Checks sliding-window polynomial smoothing and differentiation, and the small matrix class with
 * its permute, transpose, product and invert helpers. Expected values are worked out by hand,
 * built from known window weights through Dot, or taken from OpenCV for inverses. Several cases
 * pin down how unusable arguments are reported: the result is all zeros in the shape of the input,
 * with no exception.
 */
#include "sdk/framework/sg_smooth.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <random>
#include <vector>

#include "sdk/framework/float_mat.h"

namespace vqailib {
namespace {

using Values = std::vector<double>;

// A size mismatch ends this helper before it indexes past either vector, but the calling test
// carries on.
void ExpectNear(const Values& actual, const Values& expected, double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << i;
    }
}

// Has no bounds check: start + weights.size() must not exceed v.size().
double Dot(const Values& weights, const Values& v, size_t start) {
    double sum = 0.0;
    for (size_t j = 0; j < weights.size(); ++j) {
        sum += weights[j] * v[start + j];
    }
    return sum;
}

TEST(SgSmoothTest, MovingAverage) {
    // Width 1 means a window of 3, so the second value is (1 + 2 + 4) / 3 = 7/3; the two end
    // values stay as they are.
    ExpectNear(sg_smooth({1, 2, 4, 8, 16}, 1, 0), {1, 7.0 / 3, 14.0 / 3, 28.0 / 3, 16}, 1e-12);
    // An input exactly as long as the window of 3 gives zeros.
    EXPECT_EQ(sg_smooth({1, 2, 4}, 1, 0), Values(3, 0.0));
    // Width 2: the two end values become running means.
    ExpectNear(sg_smooth({1, 3, 5, 7, 9, 11}, 2, 0), {1, 2, 5, 7, 10, 11}, 1e-12);
    // Seven values are enough for each window here, so only the pair is at fault: width 0, a
    // negative degree, or a degree equal to the window size 2 * width + 1.
    for (const auto& bad : std::vector<std::pair<int, int>>{{0, 0}, {1, -1}, {1, 3}, {2, 5}}) {
        EXPECT_EQ(sg_smooth({1, 2, 3, 4, 5, 6, 7}, bad.first, bad.second), Values(7, 0.0)) << bad.first;
    }
}

TEST(SgSmoothTest, PolynomialFitsMatchPublishedWeights) {
    Values line;
    for (int i = 0; i < 8; ++i) {
        line.push_back(2.0 * i + 1.0);
    }
    // A degree 1 fit reproduces a straight line exactly, at the ends too.
    ExpectNear(sg_smooth(line, 2, 1), line, 1e-9);

    const Values v = {3, -1, 4, 1, -5, 9, 2, -6, 5};
    const Values r = sg_smooth(v, 2, 2);
    // Each row sums to 35 / 35, so a constant passes unchanged. The node rows evaluate the
    // quadratic fitted to the first five values at its first and second points instead of its
    // centre.
    const Values centre = {-3 / 35.0, 12 / 35.0, 17 / 35.0, 12 / 35.0, -3 / 35.0};
    const Values node0 = {31 / 35.0, 9 / 35.0, -3 / 35.0, -5 / 35.0, 3 / 35.0};
    const Values node1 = {9 / 35.0, 13 / 35.0, 12 / 35.0, 6 / 35.0, -5 / 35.0};
    for (size_t i = 2; i + 2 < v.size(); ++i) {
        EXPECT_NEAR(r[i], Dot(centre, v, i - 2), 1e-9) << i;
    }
    EXPECT_NEAR(r[0], Dot(node0, v, 0), 1e-9);
    EXPECT_NEAR(r[1], Dot(node1, v, 0), 1e-9);
    // The far end mirrors the near one: on the reversed values the same rows give r[8] and r[7].
    const Values reversed(v.rbegin(), v.rend());
    EXPECT_NEAR(r[8], Dot(node0, reversed, 0), 1e-9);
    EXPECT_NEAR(r[7], Dot(node1, reversed, 0), 1e-9);
}

TEST(SgSmoothTest, Derivative) {
    Values line;
    Values square;
    for (int i = 0; i < 10; ++i) {
        line.push_back(3.0 * i + 2.0);
        square.push_back(static_cast<double>(i) * i);
    }
    ExpectNear(sg_derivative(line, 2, 1, 1.0), Values(10, 3.0), 1e-9);
    // Halving the step doubles the slope: 3 / 0.5 = 6.
    ExpectNear(sg_derivative(line, 2, 1, 0.5), Values(10, 6.0), 1e-9);
    ExpectNear(sg_derivative(line, 1, 2, 1.0), Values(10, 3.0), 1e-9);
    // Interior weights (-2, -1, 0, 1, 2) / 10 give 2i for i squared.
    const Values d = sg_derivative(square, 2, 1, 1.0);
    // The ends are left out, since a line fitted there does not give 2i. At i = 4: (-2 * 4 - 9 +
    // 25 + 2 * 36) / 10 = 8.
    for (int i = 2; i < 8; ++i) {
        EXPECT_NEAR(d[i], 2.0 * i, 1e-9) << i;
    }
    EXPECT_EQ(sg_derivative(line, 2, 0, 1.0), Values(10, 0.0));
    EXPECT_EQ(sg_derivative(line, 2, 5, 1.0), Values(10, 0.0));
    EXPECT_EQ(sg_derivative(line, 2, 1, 0.0), Values(10, 0.0));
    EXPECT_EQ(sg_derivative({1, 2, 3, 4, 5}, 2, 1, 1.0), Values(5, 0.0));
}

TEST(FloatMatTest, ShapesPermuteProductTranspose) {
    float_mat empty(3, 0, 1.0);
    EXPECT_EQ(empty.nr_rows(), 3u);
    EXPECT_EQ(empty.nr_cols(), 0u);
    float_mat row(Values{1, 2, 3});
    EXPECT_EQ(row.nr_rows(), 1u);
    EXPECT_EQ(row.nr_cols(), 3u);

    float_mat m(3, 2, 0.0);
    m[0] = {1, 1};
    m[1] = {2, 2};
    m[2] = {3, 3};
    // Entry i names the old row that moves to row i, so row 0 becomes the old row 2.
    std::vector<int> idx = {2, 0, 1};
    permute(m, idx);
    EXPECT_EQ(m[0][0], 3);
    EXPECT_EQ(m[1][0], 1);
    EXPECT_EQ(m[2][0], 2);
    // Row 0 appears twice, so this is no permutation and the matrix keeps its order.
    std::vector<int> bad = {0, 0, 1};
    permute(m, bad);
    EXPECT_EQ(m[0][0], 3);

    const float_mat t = transpose(m);
    ASSERT_EQ(t.nr_rows(), 2u);
    EXPECT_EQ(t[1], (Values{3, 1, 2}));
    const float_mat product = t * m;
    ASSERT_EQ(product.nr_rows(), 2u);
    // 3 * 3 + 1 * 1 + 2 * 2 = 14.
    EXPECT_EQ(product[0][1], 14.0);
    const float_mat mismatch = m * m;
    EXPECT_EQ(mismatch.nr_rows(), 3u);
    EXPECT_EQ(mismatch.nr_cols(), 2u);
    EXPECT_EQ(mismatch[2], (Values{0, 0}));
}

TEST(FloatMatTest, Inverse) {
    float_mat diagonal(3, 3, 0.0);
    diagonal[0][0] = 2;
    diagonal[1][1] = -4;
    diagonal[2][2] = 0.5;
    const float_mat inverse = invert(diagonal);
    EXPECT_EQ(inverse[0], (Values{0.5, 0, 0}));
    EXPECT_EQ(inverse[1], (Values{0, -0.25, 0}));
    EXPECT_EQ(inverse[2], (Values{0, 0, 2}));

    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int size = 1; size <= 6; ++size) {
        float_mat m(size, size, 0.0);
        cv::Mat reference(size, size, CV_64F);
        for (int i = 0; i < size; ++i) {
            for (int j = 0; j < size; ++j) {
                // Puts the diagonal between 2 and 4 with the rest within 1 of zero, which makes a
                // nearly singular matrix unlikely.
                m[i][j] = value(random) + (i == j ? 3.0 : 0.0);
                reference.at<double>(i, j) = m[i][j];
            }
        }
        cv::Mat expected;
        cv::invert(reference, expected);
        const float_mat actual = invert(m);
        for (int i = 0; i < size; ++i) {
            for (int j = 0; j < size; ++j) {
                EXPECT_NEAR(actual[i][j], expected.at<double>(i, j), 1e-9) << size;
            }
        }
    }

    // A zero row makes the matrix singular.
    float_mat zero_row(2, 2, 1.0);
    zero_row[1] = {0, 0};
    EXPECT_EQ(invert(zero_row), float_mat(2, 2, 0.0));
    EXPECT_EQ(invert(float_mat(2, 3, 1.0)), float_mat(2, 3, 0.0));
}

}  // namespace
}  // namespace vqailib
