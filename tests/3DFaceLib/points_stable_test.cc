/*
 * Pins down the state that smooths a face's landmarks and pose from frame to frame, along with the
 * key table and the scalar curves beside it. The path through a frame is UpdateConfig to pick the
 * face, then inputFacePoints, then inputFacePose. Working fields such as lastPoints and
 * pointsHistory belong to the current face, while the ...ByFace maps hold the parked state of each
 * known face. The tests read both sides directly, so a change that updates one and not the other
 * shows up here. Small synthetic grids stand in for real landmarks.
 */
#include "3DFaceLib/VQFace3DPointsStable.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "3DFaceLib/LandmarkLayouts.h"
#include "3DFaceLib/VQFace3DSmoothLRU.h"

namespace {

using Points = VQFace3DPointsStable::Points;

// Put returns the key it pushed out, or -1 if none had to go. Both Put and Get count as use, and
// the expected victims below depend on that order.
TEST(VQFace3DSmoothLRUTest, EvictsTheLeastRecentKeyWhenFull) {
    VQFace3DSmoothLRU lru;
    EXPECT_EQ(lru.capacity, 200);
    lru.Init(2);
    EXPECT_EQ(lru.Put(1, 10), -1);
    EXPECT_EQ(lru.Put(2, 20), -1);
    EXPECT_EQ(lru.Put(3, 30), 1);
    EXPECT_EQ(lru.Put(2, 21), -1);  // present: refreshed, nothing evicted
    // The repeated Put(2, 21) moved 2 ahead of 3, so 3 is the oldest key. Had it only overwritten
    // the value, 2 would be evicted here.
    EXPECT_EQ(lru.Put(4, 40), 3);
    EXPECT_EQ(lru.Get(3), -1);
    EXPECT_EQ(lru.Get(2), 21);
    EXPECT_EQ(lru.Put(5, 50), 4);  // Get made 2 the most recent

    VQFace3DSmoothLRU none;
    // With capacity 0 the first Put finds nothing to evict but still stores its entry, so the size
    // ends at 1, above the capacity.
    none.SetCapacity(0);
    EXPECT_EQ(none.Put(7, 1), -1);  // an empty table never evicts
    EXPECT_EQ(none.size(), 1u);
}

TEST(VQFace3DSmoothUpTest, CurvesMatchTheirFormulas) {
    // With these arguments the curve is x·(1 + 2·(1 − e^−|x|)), held to [−1, 1]. For 0.2 the
    // factor is about 1.3625, giving 0.2725. For 0.9 the product is about 1.97 and is cut to 1,
    // and −0.9 mirrors it, so the exponent must use the magnitude.
    const struct {
        float x, expected;
    } cases[] = {{0.f, 0.f}, {0.2f, 0.2f * (1.f + 2.f * (1.f - std::exp(-0.2f)))}, {0.9f, 1.f}, {-0.9f, -1.f}};
    for (const auto& c : cases) {
        float x = c.x;
        VQFace3D_smoothUp(x, 3.f, 1.f, 1.f, 0.f);
        EXPECT_FLOAT_EQ(x, c.expected) << c.x;
    }
    float x = 0.2f;
    VQFace3D_smoothUp(x, 3.f, 1.f, 1.f, 0.f);
    EXPECT_NEAR(x, 0.2725f, 1e-4f);

    // The last argument is a threshold: a value at or under 0.3 comes back bit for bit. Above it
    // only the excess enters the exponent, 0.5 − 0.3 = 0.2, yet the whole 0.5 is scaled, to about
    // 0.681.
    float at = 0.3f, below = 0.1f, above = 0.5f;
    VQFace3D_smoothUp3(at, 3.f, 1.f, 1.f, 0.3f);
    VQFace3D_smoothUp3(below, 3.f, 1.f, 1.f, 0.3f);
    VQFace3D_smoothUp3(above, 3.f, 1.f, 1.f, 0.3f);
    EXPECT_EQ(at, 0.3f);
    EXPECT_EQ(below, 0.1f);
    EXPECT_FLOAT_EQ(above, 0.5f * (1.f + 2.f * (1.f - std::exp(-0.2f))));
}

// Builds 25 points in a 5×5 grid, column by column. The jitter moves every point by the same
// (+jitter, −jitter), so it shifts the grid without changing its size.
Points Face(float x0, float y0, float side, float jitter = 0.f) {
    Points points;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) points.emplace_back(x0 + side * i / 4.f + jitter, y0 + side * j / 4.f - jitter);
    return points;
}

// gtest constructs a new fixture for every test, so no face state leaks from one test to the next.
class PointsStableTest : public ::testing::Test {
protected:
    void SetUp() override { stable.SetLRUCapacity(200); }
    VQFace3DPointsStable stable;
};

TEST_F(PointsStableTest, FirstLandmarksPassThroughAndLaterOnesAreDejittered) {
    stable.UpdateConfig(1);
    const Points first = Face(10, 10, 100);
    Points out;
    EXPECT_EQ(stable.inputFacePoints(first, out), 0.f);
    EXPECT_EQ(out, first);

    const Points second = Face(10, 10, 100, 0.5f);
    Points expected = second;
    // The expected value comes from RemoveJitter itself, which edits its second argument in place.
    // What is checked is therefore the wiring: the previous output as reference, and a scale of 16
    // over the face's side, here 0.16.
    const float weight = RemoveJitter(first, expected, 16.f / 100.f);
    EXPECT_FLOAT_EQ(stable.inputFacePoints(second, out), weight);
    EXPECT_EQ(out, expected);
    // The smoothed points become the reference for the next frame, not the raw ones.
    EXPECT_EQ(stable.lastPoints, expected);

    // Another length is refused and changes nothing.
    Points other(3, cv::Point2f(1, 1));
    EXPECT_EQ(stable.inputFacePoints(other, out), -1.f);
    // Even when refused with -1, the input is still copied to the output, so the caller gets
    // usable points.
    EXPECT_EQ(out, other);
    EXPECT_EQ(stable.pointsHistory.size(), 2u);
    EXPECT_EQ(stable.lastPoints, expected);

    // The window keeps the newest ten samples.
    for (int k = 0; k < 9; ++k) stable.inputFacePoints(Face(10.f + k, 10, 100), out);
    ASSERT_EQ(stable.pointsHistory.size(), 10u);
    // Two samples plus nine make eleven, so only the very first has dropped out. The front equals
    // the raw second input, which shows that the history stores points before smoothing.
    EXPECT_EQ(stable.pointsHistory.front(), second);
    EXPECT_EQ(stable.pointsHistoryByFace[1].size(), 10u);
}

TEST_F(PointsStableTest, WeakPoseSmoothingPassesThroughYetParksAndSetsLastPose) {
    stable.UpdateConfig(4);
    Points out;
    stable.inputFacePoints(Face(0, 0, 50), out);
    std::vector<float> pose;
    EXPECT_EQ(stable.inputFacePose({1, 2, 3, 4, 5, 6}, pose), 0);
    // One sample returns success but leaves lastPose empty; the second call is the one that fills
    // it.
    EXPECT_TRUE(stable.lastPose.empty());
    stable.inputFacePoints(Face(0, 0, 50), out);
    EXPECT_EQ(stable.inputFacePose({2, 3, 4, 5, 6, 7}, pose), 0);
    EXPECT_EQ(pose, (std::vector<float>{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(stable.lastPose, pose);
    EXPECT_EQ(stable.lastPoseByFace[4], pose);
    EXPECT_EQ(stable.poseHistoryByFace[4].size(), 2u);
    EXPECT_EQ(stable.inputFacePose({1, 2}, pose), -1);
    // Compared with literals because pose was also the output argument of the refused call just
    // above.
    EXPECT_EQ(stable.lastPose, (std::vector<float>{2, 3, 4, 5, 6, 7}));
}

TEST_F(PointsStableTest, RidgeStrengthMovesThePoseFromTheNewestSampleToTheMean) {
    const auto run = [](float strength) {
        VQFace3DPointsStable s;
        s.poseStrength = strength;
        s.UpdateConfig(1);
        Points out;
        std::vector<float> pose;
        // The mean of the three samples is 5 and the newest is 12, far enough apart to tell which
        // end the result leans to.
        const float samples[3] = {0.f, 3.f, 12.f};
        for (float v : samples) {
            s.inputFacePoints(Face(0, 0, 60), out);
            s.inputFacePose({v, -v}, pose);
        }
        return pose;
    };
    const std::vector<float> weak = run(0.1f);  // lambda 0.1·60²/600 = 0.6
    // The same formula gives a lambda of 6·10⁶ here, so the slope is all but suppressed and only
    // the mean remains.
    const std::vector<float> strong = run(1e6f);
    EXPECT_GT(weak[0], 10.f);
    EXPECT_LT(weak[0], 12.f);
    EXPECT_NEAR(strong[0], 5.f, 1e-3f);  // the window mean
    EXPECT_NEAR(strong[1], -5.f, 1e-3f);

    // The same through the exported regression: a tiny lambda returns b.
    const cv::Mat A = (cv::Mat_<float>(2, 2) << 1, 0, 0, 1);
    const cv::Mat b = (cv::Mat_<float>(2, 1) << 3, 4);
    cv::Mat W;
    // For an identity A, ordinary ridge regression gives b / (1 + λ). With λ = 10⁻⁶ the 3 becomes
    // about 2.999997, well inside the tolerance.
    VQFace3DPointsStable::ridge_regression(A, b, 1e-6f, 2, W);
    EXPECT_NEAR(W.at<float>(0), 3.f, 1e-4f);
    EXPECT_NEAR(W.at<float>(1), 4.f, 1e-4f);
}

// Runs a face's samples through the stabiliser, one face id per step.
std::vector<Points> Feed(VQFace3DPointsStable& stable, const std::vector<std::pair<int, Points>>& steps) {
    std::vector<Points> outs;
    for (const auto& step : steps) {
        // The face must be selected before its points go in, since both input calls act on
        // whichever face is current.
        stable.UpdateConfig(step.first);
        Points out;
        stable.inputFacePoints(step.second, out);
        std::vector<float> pose;
        // The pose is just the first grid point's coordinates, so different faces and jitters
        // produce different poses.
        stable.inputFacePose({step.second[0].x, step.second[0].y}, pose);
        outs.push_back(out);
    }
    return outs;
}

TEST_F(PointsStableTest, AlternatingFacesKeepTheirOwnStateFromTheFirstSample) {
    const Points a1 = Face(0, 0, 80), a2 = Face(0, 0, 80, 1.f), b1 = Face(300, 300, 40), b2 = Face(300, 300, 40, 2.f);
    VQFace3DPointsStable alone_a, alone_b;
    const auto only_a = Feed(alone_a, {{1, a1}, {1, a2}});
    const auto only_b = Feed(alone_b, {{2, b1}, {2, b2}});
    // Steps 2 and 3 are the second samples of faces 1 and 2. They match the separate runs only if
    // switching faces swaps the whole working state.
    const auto mixed = Feed(stable, {{1, a1}, {2, b1}, {1, a2}, {2, b2}});
    EXPECT_EQ(mixed[2], only_a[1]);
    EXPECT_EQ(mixed[3], only_b[1]);
    EXPECT_EQ(stable.lastPose, alone_b.lastPose);
    EXPECT_EQ(stable.pointsHistory.size(), 2u);

    // A face never seen starts empty.
    stable.UpdateConfig(9);
    EXPECT_TRUE(stable.pointsHistory.empty());
    EXPECT_TRUE(stable.lastPose.empty());
    EXPECT_TRUE(stable.lastPoints.empty());
}

TEST_F(PointsStableTest, EvictedFacesLoseTheirParkedStateExceptFaceZero) {
    stable.SetLRUCapacity(2);
    const Points p = Face(0, 0, 30);
    // Faces 0 and 1 get two samples each because the first leaves lastPose empty. Face 0 drops out
    // of the key table at capacity 2, but its parked entries must survive.
    Feed(stable, {{0, p}, {0, p}, {1, p}, {1, p}, {2, p}});  // 2 evicts 0
    EXPECT_EQ(stable.pointsHistoryByFace.count(0), 1u);
    EXPECT_EQ(stable.lastPoseByFace.count(0), 1u);
    Feed(stable, {{3, p}});  // evicts 1
    EXPECT_EQ(stable.pointsHistoryByFace.count(1), 0u);
    EXPECT_EQ(stable.lastPointsByFace.count(1), 0u);
    EXPECT_EQ(stable.poseHistoryByFace.count(1), 0u);
    EXPECT_EQ(stable.lastPoseByFace.count(1), 0u);

    // A reset keeps the parked last values: a known face gets them back.
    const Points last = stable.lastPointsByFace[3];
    stable.reset();
    EXPECT_TRUE(stable.pointsHistoryByFace.empty());
    stable.UpdateConfig(3);
    EXPECT_TRUE(stable.pointsHistory.empty());
    EXPECT_EQ(stable.lastPoints, last);
}

// What a frame parked for a face is taken back whole; a face that had
// nothing parked has nothing again; other faces keep theirs.
TEST_F(PointsStableTest, RestoringAFaceUndoesItsFrame) {
    const Points a = Face(0, 0, 80), b = Face(200, 0, 40);
    Feed(stable, {{1, a}, {1, a}, {2, b}, {1, a}});
    const VQFace3DPointsStable before = stable;
    // Both snapshots have to be taken before the frame that is to be undone. The one for face 7
    // records that nothing was parked for it.
    const VQFace3DPointsStable::ParkedFace parked = stable.Parked(1);
    const VQFace3DPointsStable::ParkedFace unseen = stable.Parked(7);
    Feed(stable, {{1, Face(5, 5, 90, 1.f)}, {7, b}});
    // Guards the rest of the test: if the extra frame had not changed face 1, the restore would
    // prove nothing.
    ASSERT_NE(stable.lastPoseByFace[1], before.lastPoseByFace.at(1));

    stable.RestoreParked(unseen);  // 7 is the current face
    EXPECT_EQ(stable.pointsHistoryByFace.count(7) + stable.lastPoseByFace.count(7), 0u);
    EXPECT_TRUE(stable.pointsHistory.empty());
    EXPECT_TRUE(stable.lastPose.empty());
    stable.RestoreParked(parked);
    // Whole maps are compared, so this also shows that face 2 was left alone and that face 7 has
    // no leftover entry.
    EXPECT_EQ(stable.pointsHistoryByFace, before.pointsHistoryByFace);
    EXPECT_EQ(stable.poseHistoryByFace, before.poseHistoryByFace);
    EXPECT_EQ(stable.expHistoryByFace, before.expHistoryByFace);
    EXPECT_EQ(stable.lastPointsByFace, before.lastPointsByFace);
    EXPECT_EQ(stable.lastPoseByFace, before.lastPoseByFace);
    // Face 1 is no longer current: its working state comes back with its
    // next frame.
    EXPECT_TRUE(stable.pointsHistory.empty());
    stable.UpdateConfig(1);
    EXPECT_EQ(stable.lastPose, before.lastPoseByFace.at(1));
    EXPECT_EQ(stable.pointsHistory.size(), 3u);
}

TEST_F(PointsStableTest, RegionIsTheZoomedSquareAroundThePoints) {
    cv::Rect box;
    VQFace3DPointsStable::GetPointsRegion({{10, 20}, {50, 30}}, 1.f, box);
    // The centre is (30, 25) and the longer extent, 40, gives the side, so the corner is 30 − 20 =
    // 10 and 25 − 20 = 5.
    EXPECT_EQ(box, cv::Rect(10, 5, 40, 40));
    VQFace3DPointsStable::GetPointsRegion({{10, 20}, {50, 30}}, 1.5f, box);
    EXPECT_EQ(box, cv::Rect(0, -4, 60, 60));  // −4.5 truncates toward zero
    // A landmark 3·10⁹ px off: the side is held at the int bound.
    VQFace3DPointsStable::GetPointsRegion({{0, 0}, {3e9f, 0}}, 1.f, box);
    // Only the size is held at INT_MAX. The corner still follows from half the real side, 1.5·10⁹;
    // half of INT_MAX would put y near −1.07·10⁹ instead.
    EXPECT_EQ(box, cv::Rect(0, -1499999999, INT_MAX, INT_MAX));
}

}  // namespace
