/*
 * Checks the perspective and affine coefficient fits against closed-form values and against Eigen
 * least-squares solutions. The perspective tests project a flat grid through a pinhole camera,
 * move chosen landmarks by known amounts and compare the fitted coefficients with the ridge
 * formula. Larger problems with random bases are written out as explicit equations and solved by
 * QR in double precision. The blink tests share one scene, whose landmarks must be placed before a
 * fit is run.
 */
#include "3DFaceLib/FittingFace.h"

#include <cmath>
#include <stdexcept>

#include <Eigen/Dense>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

// Camera that shows a vertex (x, y, 0) at pixel (x, y): M = [I | (0, 0, 100)],
// f = 100, S = I, c = 0. One model unit along x or y is one pixel.
struct Rig {
    cv::Mat S = cv::Mat::eye(3, 3, CV_32F);
    cv::Mat M = (cv::Mat_<float>(3, 4) << 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 100);
    // With z = 0 the depth is 100, so f / depth is 1; a vertex at z = 100 would have depth 200 and
    // land at half its x and y.
    float f = 100.f;
    cv::Point2f c{0.f, 0.f};
};

// n vertices spread on a grid in the plane z = 0, listed in order.
cv::Mat GridShape(int n) {
    // Coordinates are interleaved as x, y, z in one column, so vertex v starts at row 3v. Eight
    // vertices make a grid row: vertex 9 lies at (10, 10).
    cv::Mat shape = cv::Mat::zeros(3 * n, 1, CV_32F);
    for (int v = 0; v < n; ++v) {
        shape.at<float>(3 * v) = float(v % 8) * 10.f;
        shape.at<float>(3 * v + 1) = float(v / 8) * 10.f;
    }
    return shape;
}

std::vector<int> Iota(int n) {
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i) v[i] = i;
    return v;
}

TEST(FittingFace, ProjectionAndLandmarkError) {
    const Rig rig;
    cv::Mat shape = GridShape(4);
    // The unordered list shows that output i follows vertices[i]: entry 0 is vertex 2, at (20, 0).
    const std::vector<int> vertices = {2, 0, 3};
    std::vector<cv::Point2f> lm = ProjectPerspective(shape, rig.S, rig.M, vertices, rig.f, rig.c);
    ASSERT_EQ(lm.size(), 3u);
    EXPECT_EQ(lm[0], cv::Point2f(20, 0));
    EXPECT_FLOAT_EQ(fitShapeWithPerspective_nme(shape, lm, vertices, rig.S, rig.M, rig.f, rig.c), 0.f);
    // Landmark 1 belongs to vertex 0. Its 6 px error averages to 2 px over three landmarks and is
    // then divided by the diagonal of their bounding box. The box is taken after the move, because
    // the moved point changes its width.
    lm[1].x += 6.f;
    const cv::Rect box = cv::boundingRect(lm);
    const float want = 6.f / (3.f * std::sqrt(float(box.width * box.width + box.height * box.height)));
    EXPECT_FLOAT_EQ(fitShapeWithPerspective_nme(shape, lm, vertices, rig.S, rig.M, rig.f, rig.c), want);

    // Behind the camera: the depth is clamped to 0.001.
    shape.at<float>(5) = -150.f;
    // Row 5 is the z of vertex 1, so its depth is 100 − 150 = −50 before the clamp. With the clamp
    // x keeps its sign and comes out at about 1,000,000 px.
    const std::vector<cv::Point2f> behind = ProjectPerspective(shape, rig.S, rig.M, {0, 1}, rig.f, rig.c);
    EXPECT_FLOAT_EQ(behind[1].x, 10.f * 100.f / 0.001f);

    // Three landmarks meet two vertices. The text of the message is checked too, so changing it
    // breaks this test.
    try {
        fitShapeWithPerspective_nme(shape, lm, {0, 1}, rig.S, rig.M, rig.f, rig.c);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "mapping_3d.size() == landmarks.size()");
    }
    EXPECT_THROW(ProjectPerspective(shape, rig.S, rig.M, {4}, rig.f, rig.c), std::out_of_range);
}

TEST(FittingFace, RidgeCoefficientOfOneColumn) {
    const Rig rig;
    const cv::Mat mean = GridShape(3);
    cv::Mat basis = cv::Mat::zeros(9, 1, CV_32F);
    basis.at<float>(3) = 2.f;  // vertex 1 moves along x, a = 2 px per unit
    std::vector<cv::Point2f> lm = ProjectPerspective(mean, rig.S, rig.M, Iota(3), rig.f, rig.c);
    std::vector<float> coef;
    // The landmarks equal the projected mean, so there is no residual and the ridge leaves the
    // coefficient at exactly 0.
    fitShapeWithPerspective_weight(mean, basis, lm, Iota(3), rig.S, rig.M, rig.f, rig.c, {1, 1, 1}, coef, 0.5f);
    ASSERT_EQ(coef.size(), 1u);
    EXPECT_EQ(coef[0], 0.f);

    const float d = 3.f, a = 2.f, lambda = 0.5f;
    lm[1].x += d;
    fitShapeWithPerspective_weight(mean, basis, lm, Iota(3), rig.S, rig.M, rig.f, rig.c, {1, 1, 1}, coef, lambda);
    // Minimising (a·x − d)² + λ·x² gives 6 / 4.5 ≈ 1.333; without the ridge it would be d / a =
    // 1.5.
    EXPECT_NEAR(coef[0], a * d / (a * a + lambda), 1e-5f);
    // A zero float weight drops only the vertical equation.
    fitShapeWithPerspective_weight(mean, basis, lm, Iota(3), rig.S, rig.M, rig.f, rig.c, {1, 0, 1}, coef, lambda);
    EXPECT_NEAR(coef[0], a * d / (a * a + lambda), 1e-5f);
    // A pair of zeros removes both equations of vertex 1, the only vertex this column moves, so
    // the ridge alone decides and gives 0.
    std::vector<std::pair<float, float>> pairs = {{1, 1}, {0, 0}, {1, 1}};
    fitShapeWithPerspective_weight(mean, basis, lm, Iota(3), rig.S, rig.M, rig.f, rig.c, pairs, coef,
                                   std::vector<float>{lambda});
    EXPECT_EQ(coef[0], 0.f);

    // Vertical: the float weight scales it, and 0 drops it.
    cv::Mat up = cv::Mat::zeros(9, 1, CV_32F);
    up.at<float>(4) = 1.f;
    lm = ProjectPerspective(mean, rig.S, rig.M, Iota(3), rig.f, rig.c);
    lm[1].y -= 2.f;
    fitShapeWithPerspective_weight(mean, up, lm, Iota(3), rig.S, rig.M, rig.f, rig.c, {1, 0, 1}, coef, lambda);
    EXPECT_EQ(coef[0], 0.f);
    // The weight multiplies the whole equation and so enters squared: 4·(−2) / 4.5 ≈ −1.778, where
    // weight 1 would give −2 / 1.5 ≈ −1.333.
    fitShapeWithPerspective_weight(mean, up, lm, Iota(3), rig.S, rig.M, rig.f, rig.c, {1, 2, 1}, coef, lambda);
    EXPECT_NEAR(coef[0], 4.f * -2.f / (4.f + lambda), 1e-5f);

    // Vertices, landmarks and weights must agree in number. Here two vertices meet three
    // landmarks, and below one weight meets three vertices.
    EXPECT_THROW(fitShapeWithPerspective_weight(mean, basis, lm, {0, 1}, rig.S, rig.M, rig.f, rig.c, {1, 1}, coef,
                                                lambda),
                 std::invalid_argument);
    EXPECT_THROW(fitShapeWithPerspective_weight(mean, basis, lm, Iota(3), rig.S, rig.M, rig.f, rig.c, {1}, coef,
                                                lambda),
                 std::invalid_argument);
}

TEST(FittingFace, PerspectiveFitEqualsEigenRidgeSolution) {
    // A tilted camera and several columns: the fit must equal the ridge
    // least squares of the linearised system, solved by Eigen.
    Rig rig;
    // The last row is (0, 0, 1, 250), so the flat mean has depth 250 throughout and one unit
    // covers 100 / 250 = 0.4 px.
    rig.M = (cv::Mat_<float>(3, 4) << 0.98f, -0.2f, 0, 3, 0.2f, 0.98f, 0, -4, 0, 0, 1, 250);
    rig.c = cv::Point2f(320, 240);
    const int n = 12, m = 3;
    const cv::Mat mean = GridShape(n);
    cv::Mat basis(3 * n, m, CV_32F);
    cv::randu(basis, -1.f, 1.f);
    std::vector<cv::Point2f> lm = ProjectPerspective(mean, rig.S, rig.M, Iota(n), rig.f, rig.c);
    cv::RNG rng(7);
    // Without this noise the residual would be zero and so would the coefficients, whatever the
    // system looked like.
    for (cv::Point2f& p : lm) p += cv::Point2f(rng.uniform(-2.f, 2.f), rng.uniform(-2.f, 2.f));
    const std::vector<float> lambdas = {0.1f, 2.f, 5.f};
    std::vector<float> coef;
    fitShapeWithPerspective_weight(mean, basis, lm, Iota(n), rig.S, rig.M, rig.f, rig.c, std::vector<float>(n, 1.f),
                                   coef, lambdas);

    // Oracle: the linearised system written out in double, with the ridge as
    // extra rows √λⱼ·xⱼ = 0, solved by Eigen's least squares.
    const std::vector<cv::Point2f> base = ProjectPerspective(mean, rig.S, rig.M, Iota(n), rig.f, rig.c);
    Eigen::MatrixXd A(2 * n + m, m);
    Eigen::VectorXd b(2 * n + m);
    for (int j = 0; j < m; ++j) {
        for (int i = 0; i < n; ++i) {
            const float zi = cv::Mat(rig.M.row(2) * (cv::Mat_<float>(4, 1) << mean.at<float>(3 * i),
                                                     mean.at<float>(3 * i + 1), mean.at<float>(3 * i + 2), 1))
                                 .at<float>(0);
            const cv::Mat bj = rig.M.colRange(0, 3) * basis.rowRange(3 * i, 3 * i + 3).col(j);
            // The divisor is the mean depth plus the column's own depth change, so it differs
            // between columns. Dividing by zi alone would describe another system than the one the
            // fit solves.
            const double d = bj.at<float>(2) + zi;
            A(2 * i, j) = bj.at<float>(0) * rig.f / d;
            A(2 * i + 1, j) = bj.at<float>(1) * rig.f / d;
        }
        A.row(2 * n + j).setZero();
        A(2 * n + j, j) = std::sqrt(double(lambdas[j]));
        b(2 * n + j) = 0;
    }
    for (int i = 0; i < n; ++i) {
        // The right side is landmark minus projection. Both contain the image centre c, so it
        // cancels and need not appear in A.
        b(2 * i) = -(base[i].x - lm[i].x);
        b(2 * i + 1) = -(base[i].y - lm[i].y);
    }
    const Eigen::VectorXd x = A.colPivHouseholderQr().solve(b);
    ASSERT_EQ(coef.size(), size_t(m));
    for (int j = 0; j < m; ++j) EXPECT_NEAR(coef[j], x(j), 1e-3) << j;
}

// 48 vertices on a grid with landmarks on their projections; the blink
// column j moves vertices 43 and 44 (left) or 37 and 38 (right) down by one
// pixel per unit.
struct BlinkScene {
    Rig rig;
    cv::Mat shape = GridShape(48);
    cv::Mat basis = cv::Mat::zeros(3 * 48, 46, CV_32F);
    std::vector<cv::Point2f> lm;
    BlinkScene() {
        // Lower-lid vertices sit on the upper-lid ones (a closed model eye).
        for (const auto& pair : {std::make_pair(46, 44), std::make_pair(47, 43), std::make_pair(40, 38),
                                 std::make_pair(41, 37)})
            shape.rowRange(3 * pair.second, 3 * pair.second + 3).copyTo(shape.rowRange(3 * pair.first, 3 * pair.first + 3));
        for (int v : {43, 44}) basis.at<float>(3 * v + 1, 0) = 1.f;
        for (int v : {37, 38}) basis.at<float>(3 * v + 1, 1) = 1.f;
        // This must follow the joining of the lids, so that each landmark starts exactly on its
        // vertex and a residual comes only from what a test moves.
        lm = ProjectPerspective(shape, rig.S, rig.M, Iota(48), rig.f, rig.c);
    }
    // Puts the lower-lid landmarks (46, 47 / 40, 41) closure pixels below the upper lid.
    void Close(float left, float right) {
        // The offsets start from the upper-lid landmarks as they are now; moving those later
        // leaves the lower-lid ones in place.
        lm[46] = lm[44] + cv::Point2f(0, left);
        lm[47] = lm[43] + cv::Point2f(0, left);
        lm[40] = lm[38] + cv::Point2f(0, right);
        lm[41] = lm[37] + cv::Point2f(0, right);
    }
    // coef is taken by value, so a test can reuse one input vector for several fits.
    std::vector<float> Fit(std::vector<float> coef, bool refine, float bl = 0, float br = 0) {
        fitEyeblinkWithPerspective_weight_V3(shape, basis, lm, Iota(48), rig.S, rig.M, rig.f, rig.c, {}, coef, 0.f,
                                             refine, bl, br);
        return coef;
    }
};

TEST(FittingFace, EyeblinkRescalesByTheFullClosure) {
    BlinkScene scene;
    scene.Close(0.6f, 0.4f);
    std::vector<float> coef(46, 0.f);
    coef[0] = 0.3f;
    coef[1] = 0.3f;
    std::vector<float> out = scene.Fit(coef, false);
    // The blink value is divided by the closure fitted from the landmarks: 0.3 / 0.6 = 0.5.
    EXPECT_NEAR(out[0], 0.5f, 1e-5f);
    EXPECT_EQ(out[8], 0.f);
    EXPECT_NEAR(out[1], 0.6f, 1e-5f);  // fitted 0.4 < 0.5: divided by 0.5
    coef[0] = -0.3f;
    coef[1] = 0.9f;
    out = scene.Fit(coef, false);
    // A negative value in entry 0 moves to entry 8 with its sign turned, again 0.3 / 0.6 = 0.5. On
    // the right 0.9 / 0.5 = 1.8 exceeds the limit of 1.
    EXPECT_EQ(out[0], 0.f);
    EXPECT_NEAR(out[8], 0.5f, 1e-5f);
    EXPECT_EQ(out[1], 1.f);  // clamped
    EXPECT_EQ(out[9], 0.f);
    EXPECT_THROW(scene.Fit(std::vector<float>(9, 0.f), false), std::out_of_range);
}

TEST(FittingFace, EyeblinkRefineMovesTowardTheLowerLid) {
    BlinkScene scene;
    scene.Close(4.f, 4.f);
    // The shift follows Close, so landmarks 46 and 47 stay 4 px below the model lid. In the other
    // order it would be 4.2 px, and the last sums would change.
    scene.lm[44].y += 0.2f;  // upper-lid landmarks slightly below the model
    scene.lm[43].y += 0.2f;
    std::vector<float> coef(46, 0.f);
    coef[0] = 0.1f;
    // Priors at most 0.5: targets are landmarks 44, 43, 38, 37 as they stand.
    std::vector<float> out = scene.Fit(coef, true, 0.5f, 0.2f);
    // The landmarks lie 0.2 px below their vertices and the column moves 1 px per unit, so 0.2 is
    // added to the incoming 0.1. On the right, 37 and 38 were not moved and the value stays 0.
    EXPECT_NEAR(out[0], 0.1f + 0.2f, 1e-5f);
    EXPECT_NEAR(out[1], 0.f, 1e-5f);
    // Priors of 0.95: the whole lower-lid residual (P46 − landmark 46 = −4) is added.
    out = scene.Fit(coef, true, 0.95f, 0.95f);
    // The refined value is not limited to 0 … 1: the sum is −3.7.
    EXPECT_NEAR(out[0], 0.1f + 0.2f - 4.f, 1e-4f);
    EXPECT_NEAR(out[1], -4.f, 1e-4f);
}

TEST(FittingFace, AffineFitsReproduceGeneratingCoefficients) {
    const int n = 20, m = 4;
    const cv::Mat mean = GridShape(n);
    cv::Mat basis(3 * n, m, CV_32F);
    cv::randu(basis, -1.f, 1.f);
    const cv::Mat truth = (cv::Mat_<float>(m, 1) << 0.5f, -1.f, 2.f, 0.25f);
    const cv::Mat shape = mean + basis * truth;
    // The last row is (0, 0, 0, 1), so x and y need no perspective division and the model stays
    // linear in the coefficients.
    const cv::Mat P = (cv::Mat_<float>(3, 4) << 2, 0.3f, 0.1f, 100, -0.2f, -2, 0.4f, 300, 0, 0, 0, 1);
    std::vector<cv::Point2f> lm;
    std::vector<cv::Point3f> targets;
    for (int v = 0; v < n; ++v) {
        const cv::Mat x = P * (cv::Mat_<float>(4, 1) << shape.at<float>(3 * v), shape.at<float>(3 * v + 1),
                               shape.at<float>(3 * v + 2), 1);
        lm.emplace_back(x.at<float>(0), x.at<float>(1));
        targets.emplace_back(shape.at<float>(3 * v), shape.at<float>(3 * v + 1), shape.at<float>(3 * v + 2));
    }
    const cv::Mat fast = FittingFaceFast(mean, basis, lm, Iota(n), P, 0.f);
    EXPECT_LT(cv::norm(fast, truth, cv::NORM_INF), 1e-3);
    const cv::Mat weighted = FittingFaceFast_with_weight(mean, basis, lm, Iota(n), P, std::vector<float>(n, 1.f), 0.f);
    EXPECT_LT(cv::norm(weighted, truth, cv::NORM_INF), 1e-3);
    const cv::Mat bolu = FittingFaceFastforbolu(mean, basis, targets, Iota(n), 0.f);
    EXPECT_LT(cv::norm(bolu, truth, cv::NORM_INF), 1e-3);
    EXPECT_THROW(FittingFaceFast_with_weight(mean, basis, lm, Iota(n), P, {1.f}, 0.f), std::out_of_range);

    // With noise and a ridge: Eigen's least squares of the stacked system.
    cv::RNG rng(3);
    for (cv::Point2f& p : lm) p += cv::Point2f(rng.uniform(-1.f, 1.f), rng.uniform(-1.f, 1.f));
    // omega weights the squared residuals, so each data row is scaled by its square root. λ = 2
    // with ω = 1/3 therefore acts like λ = 6 on unweighted equations.
    const float lambda = 2.f, omega = 1.f / 3.f;
    Eigen::MatrixXd A(3 * n + m, m);
    Eigen::VectorXd b(3 * n + m);
    for (int i = 0; i < n; ++i) {
        for (int r = 0; r < 3; ++r) {
            for (int j = 0; j < m; ++j) {
                double s = 0;
                for (int k = 0; k < 3; ++k) s += P.at<float>(r, k) * basis.at<float>(3 * i + k, j);
                A(3 * i + r, j) = std::sqrt(omega) * s;
            }
            double mv = P.at<float>(r, 3);
            for (int k = 0; k < 3; ++k) mv += P.at<float>(r, k) * mean.at<float>(3 * i + k);
            // Row 2 of P gives zeros in A and 1 − 1 = 0 in b, so the third equation does not
            // change the solution.
            const double y = r == 0 ? lm[i].x : r == 1 ? lm[i].y : 1.0;
            b(3 * i + r) = -std::sqrt(omega) * (mv - y);
        }
    }
    A.bottomRows(m) = std::sqrt(double(lambda)) * Eigen::MatrixXd::Identity(m, m);
    b.tail(m).setZero();
    const Eigen::VectorXd x = A.colPivHouseholderQr().solve(b);
    const cv::Mat ridge = FittingFaceFast(mean, basis, lm, Iota(n), P, lambda);
    for (int j = 0; j < m; ++j) EXPECT_NEAR(ridge.at<float>(j), x(j), 1e-3) << j;
}

}  // namespace
