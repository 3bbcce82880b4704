#include "face_alignment/contour_shape_fitting.h"

#include <gtest/gtest.h>

#include "face_alignment/pose_model_data.h"
#include "support/pose_model_fixture.h"

namespace {

using nimbo_test::PoseVector;
using nimbo_test::ProjectWeakPerspective;
using nimbo_test::ScopedPoseModel;
using nimbo_test::SyntheticCoefficients;
using nimbo_test::SyntheticLayout82;

// A model that holds contour lines only, for the silhouette rules.
PoseModelData LinesOnly(std::vector<std::vector<int32_t>> lines) {
    PoseModelData model;
    model.contour_lines = std::move(lines);
    return model;
}

// Eight lines: 0-2 first-half sides, 3-6 middle (b = -1, 0, 1, 2), 7 a
// second-half side. Vertex v sits at (x[v], y[v], 0).
class SilhouetteRules : public testing::Test {
protected:
    SilhouetteRules()
        : scoped_(LinesOnly({{0, 1, 2}, {3}, {4, 5}, {6, 7}, {8, 9}, {8, 9}, {10}, {0, 11}}), false), vertices_(12, 3) {
        const float x[12] = {0, -1, -1, 5, -0.25f, -0.5f, 0, 0, 0, 0, 0, 2};
        const float y[12] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0};
        for (int v = 0; v < 12; ++v) {
            vertices_.row(v) << x[v], y[v], 0.0f;
        }
    }
    std::vector<int32_t> Find(float w2) {
        std::vector<int32_t> ids;
        Eigen::MatrixXf positions;
        FindSilhouetteVertices(vertices_, PoseVector(1.0f, 0.0f, w2, 0.0f, 0.0f, 0.0f), ids, false, positions);
        return ids;
    }
    ScopedPoseModel scoped_;
    Eigen::MatrixXf vertices_;
};

TEST_F(SilhouetteRules, SideAndMiddleLines) {
    // Line 0: smallest x, the earlier of two ties; line 1: its only vertex;
    // line 2: smallest x although not first; line 3 (b = -1): first vertex
    // while w2 < 0.02, largest y from 0.02 on; lines 4 and 5 (b = 0, 1) keep
    // their first vertex; line 7: largest x.
    EXPECT_EQ(Find(0.0f), (std::vector<int32_t>{1, 3, 5, 6, 8, 8, 10, 11}));
    EXPECT_EQ(Find(0.019f), (std::vector<int32_t>{1, 3, 5, 6, 8, 8, 10, 11}));
    EXPECT_EQ(Find(0.02f), (std::vector<int32_t>{1, 3, 5, 7, 8, 8, 10, 11}));
    // Turned the other way, line 5 (b = 1) takes its largest y, line 4
    // (b = 0) never does.
    EXPECT_EQ(Find(-0.03f), (std::vector<int32_t>{1, 3, 5, 6, 8, 9, 10, 11}));

    std::vector<int32_t> ids;
    Eigen::MatrixXf positions;
    FindSilhouetteVertices(vertices_, PoseVector(2.0f, 0.0f, 0.0f, 0.0f, 10.0f, 20.0f), ids, true, positions);
    ASSERT_EQ(positions.rows(), 8);
    EXPECT_FLOAT_EQ(positions(7, 0), 2.0f * 2.0f + 10.0f);
    EXPECT_FLOAT_EQ(positions(3, 1), 20.0f);
}

TEST_F(SilhouetteRules, MatchingPicksNearestThenSecond) {
    const Eigen::VectorXf pose = PoseVector(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    // Lines 0 (vertex 1 at x = -1) and 2 (vertex 5 at x = -0.5): a landmark
    // at x = -0.75 is as far from both; the lower line index wins.
    Eigen::MatrixXf landmarks(2, 2);
    landmarks << -0.75f, 0.0f, 2.1f, 0.0f;
    std::vector<std::vector<int32_t>> matches;
    MatchContourLandmarks(vertices_, pose, landmarks, matches, true);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0], (std::vector<int32_t>{1, 5}));
    EXPECT_EQ(matches[1][0], 11);

    std::vector<std::vector<int32_t>> untouched = {{42}};
    testing::internal::CaptureStdout();
    MatchContourLandmarks(vertices_, pose, Eigen::MatrixXf::Zero(2, 3), untouched, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid contourlandmarks\n");
    EXPECT_EQ(untouched, (std::vector<std::vector<int32_t>>{{42}}));
}

TEST(SilhouetteOneLine, TakeSecondRepeatsTheNearest) {
    ScopedPoseModel scoped(LinesOnly({{2}}), false);
    Eigen::MatrixXf vertices = Eigen::MatrixXf::Zero(3, 3);
    std::vector<std::vector<int32_t>> matches;
    MatchContourLandmarks(vertices, PoseVector(1, 0, 0, 0, 0, 0), Eigen::MatrixXf::Ones(1, 2), matches, true);
    EXPECT_EQ(matches, (std::vector<std::vector<int32_t>>{{2, 2}}));
}

class ContourFitting : public nimbo_test::SyntheticPoseModelTest {
protected:
    std::vector<cv::Point2f> Landmarks(const Eigen::VectorXf& pose, float amplitude) {
        return ProjectWeakPerspective(
            SyntheticLayout82(GetPoseModelData(), SyntheticCoefficients(GetPoseModelData(), amplitude)), pose);
    }
};

// A near-frontal face: every contour landmark matches its own line, whose
// first vertex is the frontal silhouette; the second-nearest is another line.
TEST_F(ContourFitting, FreshRecordMatchesNearestThenSecondNearest) {
    const Eigen::VectorXf truth = PoseVector(100.0f, 0.0f, 0.0f, 0.03f, 300.0f, 250.0f);
    PoseFittingModel record(GetPoseModelData());
    Eigen::VectorXf pose, coefficients;
    FitShapeWithContour(record, pose, coefficients, Landmarks(truth, 0.3f));
    ASSERT_EQ(record.contour_vertex_ids.size(), 36u);
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(record.contour_vertex_ids[i], 5 * i) << i;
        EXPECT_NE(record.contour_vertex_ids[18 + i] / 5, i) << i;
        // The contour slots hold the matched silhouette vertices.
        EXPECT_EQ(record.point_mean[60 + i], GetPoseModelData().silhouette_mean[5 * i]);
    }
    EXPECT_NEAR(pose[0], truth[0], 3.0f);
    EXPECT_EQ(coefficients.size(), 20);
}

// A kept record continues from its match: entries 18-35 are the match the
// call began with.
TEST_F(ContourFitting, KeptRecordLagsOneCall) {
    PoseFittingModel record(GetPoseModelData());
    Eigen::VectorXf pose, coefficients;
    FitShapeWithContour(record, pose, coefficients, Landmarks(PoseVector(100, 0, 0.3f, 0, 300, 250), 0.3f));
    const std::vector<int32_t> before(record.contour_vertex_ids.begin(), record.contour_vertex_ids.begin() + 18);
    FitShapeWithContour(record, pose, coefficients, Landmarks(PoseVector(100, 0, -0.4f, 0, 300, 250), 0.3f));
    ASSERT_EQ(record.contour_vertex_ids.size(), 36u);
    EXPECT_EQ(std::vector<int32_t>(record.contour_vertex_ids.begin() + 18, record.contour_vertex_ids.end()), before);
    EXPECT_TRUE(pose.allFinite());
}

// A first call restarts from the bounding box even with a large stored scale.
TEST_F(ContourFitting, FirstCallIgnoresTheStoredScale) {
    const Eigen::VectorXf truth = PoseVector(100.0f, 0.1f, 0.2f, 0.0f, 300.0f, 250.0f);
    PoseFittingModel record(GetPoseModelData());
    record.pose = PoseVector(5000.0f, 0.0f, 0.0f, 0.0f, -900.0f, 900.0f);
    Eigen::VectorXf pose, coefficients;
    FitShapeWithContour(record, pose, coefficients, Landmarks(truth, 0.3f));
    EXPECT_NEAR(pose[0], truth[0], 3.0f);
    EXPECT_NEAR(pose[4], truth[4], 3.0f);
    EXPECT_NEAR(pose[5], truth[5], 3.0f);
}

}  // namespace
