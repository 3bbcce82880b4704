/*
 * Checks the expression-weight solvers against a synthetic model whose true weights are known. A
 * test moves the model by chosen weights, projects the vertices to landmarks with a camera built
 * here, and expects a solver to return those weights within a tolerance. The solvers explain model
 * minus landmarks, so the model is moved by the negated truth to get a positive answer back.
 * Affine, 3D-target, partial and non-negative perspective fits are covered in turn, and the last
 * test checks how arguments of the wrong size or range are reported.
 */
#include "3DFaceLib/ExpressionFit.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

namespace {

constexpr int kExpFitVertices = 8;
constexpr int kExpFitColumns = 3;

// A small model: shape about z = 0, a random basis of three columns, every
// vertex a landmark.
struct ExpFitModel {
    cv::Mat shape = cv::Mat(3 * kExpFitVertices, 1, CV_32F);
    cv::Mat basis = cv::Mat(3 * kExpFitVertices, kExpFitColumns, CV_32F);
    std::vector<int> ids;
    std::vector<float> truth = {0.5f, 1.f, 0.25f};

    // The fixed seed gives the same model on each run, so the tolerances below are held against
    // the same numbers. Eight vertices give 16 image equations for three weights, so the fits are
    // overdetermined.
    ExpFitModel() {
        cv::RNG rng(7);
        rng.fill(shape, cv::RNG::UNIFORM, -50.f, 50.f);
        rng.fill(basis, cv::RNG::UNIFORM, -3.f, 3.f);
        ids.resize(kExpFitVertices);
        std::iota(ids.begin(), ids.end(), 0);
    }
    // The reshape keeps x as a single-channel column, so the product is 24x3 times 3x1 and matches
    // the 24x1 shape it is added to.
    cv::Mat Moved(const std::vector<float>& x) const { return shape + basis * cv::Mat(x).reshape(1, int(x.size())); }
    cv::Point3f Vertex(const cv::Mat& s, int v) const {
        return cv::Point3f(s.at<float>(3 * v), s.at<float>(3 * v + 1), s.at<float>(3 * v + 2));
    }
};

// Affine camera: a rotation about z and a shift; last row (0, 0, 0, 1).
cv::Mat ExpFitCamera() {
    // 0.8 and 0.6 are a cosine and sine (0.64 + 0.36 = 1), so nothing is scaled. The z column is 0
    // in the first two rows, so depth has no effect on a landmark: (10, 0, z) lands at (8 + 5, 6 -
    // 3) = (13, 3).
    return (cv::Mat_<float>(3, 4) << 0.8f, -0.6f, 0.f, 5.f, 0.6f, 0.8f, 0.f, -3.f, 0.f, 0.f, 0.f, 1.f);
}

std::vector<cv::Point2f> AffineLandmarks(const ExpFitModel& m, const cv::Mat& s) {
    const cv::Mat cam = ExpFitCamera();
    std::vector<cv::Point2f> out;
    for (int v : m.ids) {
        // The last camera row makes p(2) equal to 1, so the first two entries are image
        // coordinates without a divide.
        const cv::Mat p = cam * (cv::Mat_<float>(4, 1) << m.Vertex(s, v).x, m.Vertex(s, v).y, m.Vertex(s, v).z, 1.f);
        out.emplace_back(p.at<float>(0), p.at<float>(1));
    }
    return out;
}

void ExpectWeightsNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance) {
    // A size mismatch returns from this helper alone, before the loop can index past the shorter
    // vector; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << i;
}

TEST(ExpressionFitTest, AffineFitsSolveModelMinusLandmarks) {
    const ExpFitModel m;
    // The landmarks sit where the model would be after subtracting the truth:
    // the weights explain model − landmarks, so they come back as the truth.
    std::vector<float> negated(m.truth.size());
    std::transform(m.truth.begin(), m.truth.end(), negated.begin(), [](float v) { return -v; });
    const std::vector<cv::Point2f> landmarks = AffineLandmarks(m, m.Moved(negated));
    ExpectWeightsNear(FitExpressionBlendshape_Fast(m.shape, m.basis, landmarks, m.ids, ExpFitCamera(), 0.f), m.truth,
                      1e-3f);
    // The same landmarks with a strong ridge: the penalty must pull the weights towards zero, so
    // their norm falls below that of the truth.
    const std::vector<float> ridge = FitExpressionBlendshape_Fast(m.shape, m.basis, landmarks, m.ids, ExpFitCamera(), 500.f);
    EXPECT_LT(cv::norm(ridge), cv::norm(m.truth));

    // Weighted: a landmark of weight 0 drops out of the fit.
    std::vector<cv::Point2f> damaged = landmarks;
    // A shift of 50 px in length, far too large for the 1e-3 tolerance to hide if the landmark
    // still had influence.
    damaged[2] += cv::Point2f(40.f, -30.f);
    std::vector<float> weights(m.ids.size(), 1.f);
    weights[2] = 0.f;
    ExpectWeightsNear(FitExpressionBlendshape_Fast_with_weight(m.shape, m.basis, damaged, m.ids, ExpFitCamera(),
                                                               weights, std::vector<float>(3, 0.f)),
                      m.truth, 1e-3f);
    // One scalar ridge must act as that value repeated for each column. The comparison is exact,
    // so both overloads have to arrive at identical floats.
    EXPECT_EQ(FitExpressionBlendshape_Fast_with_weight(m.shape, m.basis, damaged, m.ids, ExpFitCamera(), weights, 2.f),
              FitExpressionBlendshape_Fast_with_weight(m.shape, m.basis, damaged, m.ids, ExpFitCamera(), weights,
                                                       std::vector<float>(3, 2.f)));

    // Landmarks on the projected model: nothing to explain.
    ExpectWeightsNear(FitExpressionBlendshape_Fast(m.shape, m.basis, AffineLandmarks(m, m.shape), m.ids,
                                                   ExpFitCamera(), 1.f),
                      {0.f, 0.f, 0.f}, 1e-5f);
}

TEST(ExpressionFitTest, ThreeDimensionalTargetsAndPartProjection) {
    const ExpFitModel m;
    std::vector<float> negated = {-0.5f, -1.f, -0.25f};
    const cv::Mat moved = m.Moved(negated);
    std::vector<cv::Point3f> targets;
    for (int v : m.ids) targets.push_back(m.Vertex(moved, v));
    ExpectWeightsNear(FitExpressionBlendshapeforbolu(m.shape, m.basis, targets, m.ids, 0.f), m.truth, 1e-3f);

    // With the three columns selected and no ridge, the refit returns the weights it was given.
    ExpectWeightsNear(VQExpFit::fit_part_exp(m.basis, cv::Mat(), m.truth, {0, 1, 2}, 0.f), m.truth, 1e-4f);
    // The result has one weight per selected column, so two indices give two weights although the
    // input holds three.
    EXPECT_EQ(VQExpFit::fit_part_exp(m.basis, cv::Mat(), m.truth, {2, 0}, 1.f).size(), 2u);
}

TEST(ExpressionFitTest, NonNegativePerspectiveFit) {
    const ExpFitModel m;
    // K maps y to 480 - y, the same flip that project applies as its last step. Focal length and
    // centre are passed apart from K, so both sides must use the same f and c.
    const cv::Mat K = (cv::Mat_<float>(3, 3) << 1, 0, 0, 0, -1, 480, 0, 0, 1);  // image y points down
    const cv::Mat T = (cv::Mat_<float>(3, 4) << 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 600);
    const float f = 800.f;
    const cv::Point2f c(320.f, 240.f);
    auto project = [&](const cv::Mat& s) {
        std::vector<cv::Point2f> out;
        for (int v : m.ids) {
            const cv::Point3f p = m.Vertex(s, v);
            // T's shift of 600 along z. Shape values stay within 50 and offsets within 3 * 1.75 =
            // 5.25, so the depth is at least 544.75 and the floor does not act for these shapes. A
            // vertex at (60, 30, 0) gives u = 400, w = 280 and lands at (400, 200).
            const float z = std::max(p.z + 600.f, 0.001f);
            const float u = p.x * f / z + c.x, w = p.y * f / z + c.y;
            out.emplace_back(u, 480.f - w);
        }
        return out;
    };
    const std::vector<float> ridge(3, 0.f), weights(m.ids.size(), 1.f);
    // Starts with one stale value, so the check below also shows that the solver replaces both the
    // content and the size of out.
    std::vector<float> out = {9.f};
    EXPECT_EQ(fitExpWithPerspective_weight_nnls(m.shape, m.basis, project(m.shape), m.ids, K, T, f, c, weights, out,
                                                ridge),
              0);
    ExpectWeightsNear(out, {0.f, 0.f, 0.f}, 1e-5f);

    const std::vector<cv::Point2f> landmarks = project(m.Moved({-0.5f, -1.f, -0.25f}));
    fitExpWithPerspective_weight_nnls(m.shape, m.basis, landmarks, m.ids, K, T, f, c, weights, out, ridge);
    // The divide by depth makes landmarks non-linear in the weights, and the tolerance is wider
    // than in the affine test.
    ExpectWeightsNear(out, m.truth, 2e-2f);

    // A weight of 0 drops only the vertical row of its landmark.
    std::vector<cv::Point2f> damaged = landmarks;
    damaged[1].y += 50.f;
    std::vector<float> dropped = weights;
    dropped[1] = 0.f;
    fitExpWithPerspective_weight_nnls(m.shape, m.basis, damaged, m.ids, K, T, f, c, dropped, out, ridge);
    ExpectWeightsNear(out, m.truth, 2e-2f);
    damaged[1].x += 50.f;
    fitExpWithPerspective_weight_nnls(m.shape, m.basis, damaged, m.ids, K, T, f, c, dropped, out, ridge);
    // The horizontal row of landmark 1 still counts at weight 0, so its 50 px error must pull the
    // weights visibly away from the truth.
    EXPECT_GT(std::abs(out[0] - 0.5f) + std::abs(out[1] - 1.f) + std::abs(out[2] - 0.25f), 0.05f);

    // A negative truth comes back clipped at zero.
    fitExpWithPerspective_weight_nnls(m.shape, m.basis, project(m.Moved({-0.5f, 1.f, -0.25f})), m.ids, K, T, f, c,
                                      weights, out, ridge);
    for (float w : out) EXPECT_GE(w, 0.f);
    // The landmarks ask for about -1 here, so this weight stops exactly at the bound. The other
    // two are checked for sign alone, because holding one weight at 0 shifts the best values of
    // the rest.
    EXPECT_EQ(out[1], 0.f);
}

TEST(ExpressionFitTest, MismatchedArgumentsThrow) {
    const ExpFitModel m;
    const std::vector<cv::Point2f> landmarks = AffineLandmarks(m, m.shape);
    const std::vector<float> weights(m.ids.size(), 1.f);
    // Turns the outcome of a call into text: the message of an invalid_argument, a fixed word for
    // out_of_range, and an empty string when nothing is thrown. Another exception type would leave
    // the lambda and fail the test.
    auto message = [](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const std::invalid_argument& e) {
            return e.what();
        } catch (const std::out_of_range&) {
            return "out of range";
        }
        return "";
    };
    EXPECT_EQ(message([&] {
                  FitExpressionBlendshape_Fast_with_weight(m.shape, m.basis, landmarks, m.ids, ExpFitCamera(), weights,
                                                           std::vector<float>(2, 1.f));
              }),
              "blenshape.cols == lambda.size()");
    EXPECT_EQ(message([&] {
                  FitExpressionBlendshape_Fast_with_weight(m.shape, m.basis, landmarks, m.ids, ExpFitCamera(),
                                                           std::vector<float>(3, 1.f), 1.f);
              }),
              "mapping_3d.size() == weightList.size()");
    std::vector<float> out;
    EXPECT_EQ(message([&] {
                  fitExpWithPerspective_weight_nnls(m.shape, m.basis, std::vector<cv::Point2f>(2), m.ids,
                                                    cv::Mat::eye(3, 3, CV_32F), ExpFitCamera(), 1.f, {}, weights, out,
                                                    {0, 0, 0});
              }),
              "mapping_3d.size() == landmarks.size()");
    // One landmark and one id agree in count, so the error comes from the id itself: 8 is one past
    // the last vertex, 7.
    EXPECT_EQ(message([&] {
                  FitExpressionBlendshape_Fast(m.shape, m.basis, std::vector<cv::Point2f>(1), {kExpFitVertices},
                                               ExpFitCamera(), 1.f);
              }),
              "out of range");
    EXPECT_EQ(message([&] { VQExpFit::fit_part_exp(m.basis, cv::Mat(), m.truth, {3}, 0.f); }),
              "part index inside the basis");
}

}  // namespace
