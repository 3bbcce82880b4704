/*
 * Checks how a face's landmarks are smoothed over a short history of frames and how the shaking of
 * its parts is measured. Frames enter through PushAndSmooth, which stores them and also feeds the
 * per-part trackers; in the dense layout a tracker's mean jitter sets how strongly its part is
 * pulled towards the mean shape. Expected positions come from a closed form for two frames,
 * computed apart from the stabilizer. Results depend on the pushes before them, so each test
 * starts from fresh objects.
 */
#include "face_alignment/landmark_stabilizer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "face_alignment/face_track_state.h"
#include "support/face_shapes.h"

using nimbo_test::Shifted;
using nimbo_test::SyntheticDenseShape;
using nimbo_test::SyntheticSparseShape;

namespace {

using Points = std::vector<cv::Point2f>;

// Compares exactly, for frames that must pass through untouched. The size check is an ASSERT
// because it has to leave the helper before b[i] runs past a shorter list.
void ExpectSamePoints(const Points& a, const Points& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i], b[i]) << "point " << i;
    }
}

// Fit fraction of a part after two frames that differ by a shift of one pixel
// in x on all its n points: 2a / (2a + lambda) with a = n / 4.
double TwoFrameFraction(int n, double size, double denominator) {
    // Around the two-frame mean each x is off by 0.5, whose square is 0.25, so one frame adds n /
    // 4 and two add 2a. For n = 8, size 10 and denominator 100, lambda is 121 / 100 = 1.21 and the
    // fraction 4 / 5.21, about 0.768.
    const double a = n * 0.25;
    const double lambda = (size + 1.0) * (size + 1.0) / denominator;
    return 2.0 * a / (2.0 * a + lambda);
}

double BoxSize(const Points& p, int first, int last) {
    float min_x = 1e9f, min_y = 1e9f, max_x = -1e9f, max_y = -1e9f;
    for (int i = first; i <= last; ++i) {
        min_x = std::min(min_x, p[i].x), max_x = std::max(max_x, p[i].x);
        min_y = std::min(min_y, p[i].y), max_y = std::max(max_y, p[i].y);
    }
    return std::max(max_x - min_x, max_y - min_y);
}

}  // namespace

TEST(LandmarkStabilizerTest, FirstAndSteadyFramesPassUnchanged) {
    LandmarkStabilizer stabilizer(10);
    const Points face = SyntheticSparseShape();
    Points out;
    EXPECT_EQ(stabilizer.PushAndSmooth(face, out), 0);
    ExpectSamePoints(out, face);
    for (const PartJitterTracker& t : stabilizer.Trackers()) {
        EXPECT_TRUE(t.recent.empty());
    }
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(stabilizer.PushAndSmooth(face, out), 0);
        ExpectSamePoints(out, face);
    }
    // 13 frames were pushed; the count stops at the window of 10.
    EXPECT_EQ(stabilizer.FrameCount(), 10);

    stabilizer.ClearFrames();
    EXPECT_EQ(stabilizer.FrameCount(), 0);
    const Points moved = Shifted(face, 7.0f, -3.0f);
    EXPECT_EQ(stabilizer.PushAndSmooth(moved, out), 0);
    ExpectSamePoints(out, moved);
}

// The two refusals leave different histories: a frame whose point count differs from the stored
// ones is dropped, while a second frame of an unknown layout is kept. Both times the output is a
// copy of the input.
TEST(LandmarkStabilizerTest, PointCountChangesAreRefusedAndUnknownLayoutsFail) {
    LandmarkStabilizer stabilizer(10);
    Points face = SyntheticSparseShape();
    Points out;
    ASSERT_EQ(stabilizer.PushAndSmooth(face, out), 0);
    Points short_face(face.begin(), face.end() - 1);
    EXPECT_EQ(stabilizer.PushAndSmooth(short_face, out), -1);
    ExpectSamePoints(out, short_face);
    EXPECT_EQ(stabilizer.FrameCount(), 1);
    EXPECT_EQ(stabilizer.PushAndSmooth(face, out), 0);
    EXPECT_EQ(stabilizer.FrameCount(), 2);

    // A layout of neither 117 nor 158 points is stored but not smoothed.
    LandmarkStabilizer other(10);
    const Points fifty(50, cv::Point2f(3.0f, 4.0f));
    EXPECT_EQ(other.PushAndSmooth(fifty, out), 0);
    EXPECT_EQ(other.PushAndSmooth(Shifted(fifty, 1.0f, 0.0f), out), -1);
    ExpectSamePoints(out, Shifted(fifty, 1.0f, 0.0f));
    EXPECT_EQ(other.FrameCount(), 2);
}

TEST(LandmarkStabilizerTest, TwoFramesFollowTheClosedFormRidgeFit) {
    LandmarkStabilizer stabilizer(10);
    Points first = SyntheticSparseShape();
    // Part 1 as a rectangle 10 wide and 4 high.
    const cv::Point2f rect[8] = {{0, 0}, {5, 0}, {10, 0}, {10, 2}, {10, 4}, {5, 4}, {0, 4}, {0, 2}};
    for (int i = 0; i < 8; ++i) {
        first[i] = cv::Point2f(20.0f, 30.0f) + rect[i];
    }
    Points second = first;
    for (int i = 0; i < 8; ++i) {
        second[i].x += 1.0f;
    }
    Points out;
    ASSERT_EQ(stabilizer.PushAndSmooth(first, out), 0);
    // Input and output as one list.
    out = second;
    ASSERT_EQ(stabilizer.PushAndSmooth(out, out), 0);
    // The mean lies 0.5 past the first frame and the second frame another 0.5 past the mean. The
    // fit keeps 0.768 of that second half, and 0.5 + 0.5 * 0.768 = 0.884.
    const double expected = 0.5 + 0.5 * TwoFrameFraction(8, 10.0, 100.0);  // about 0.884
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(out[i].x - first[i].x, expected, 1e-4) << i;
        EXPECT_NEAR(out[i].y, first[i].y, 1e-4) << i;
    }
    for (size_t i = 8; i < out.size(); ++i) {
        EXPECT_NEAR(out[i].x, first[i].x, 1e-4) << i;
        EXPECT_NEAR(out[i].y, first[i].y, 1e-4) << i;
    }
}

// In the dense layout a part whose mean jitter exceeds 3 drops the floor of the
// denominator from 50 to 1 for itself and every later part.
TEST(LandmarkStabilizerTest, DenseFloorsFollowTheShakingParts) {
    struct Case {
        const char* name;
        float jitter[5];  // trackers 8 to 12
        // J = 0 gives 300 for four parts and 100 for the last. J = 2.5 gives 300 - 375 = -75 and
        // 100 - 200 = -100, so the floor decides: 50 until a tracker above 3 is met, 1 from that
        // part on.
        float denominators[5];
    };
    // 2.5 puts 300 - 150 J and 100 - 80 J below any floor.
    const Case cases[] = {
        {"steady", {0, 0, 0, 0, 0}, {300, 300, 300, 300, 100}},
        {"tracker 8 shakes", {5, 2.5f, 2.5f, 2.5f, 2.5f}, {1, 1, 1, 1, 1}},
        {"tracker 12 shakes", {2.5f, 2.5f, 2.5f, 2.5f, 5}, {50, 50, 50, 50, 1}},
    };
    const int firsts[5] = {0, 16, 32, 56, 80}, lasts[5] = {15, 31, 55, 79, 151};
    // A part's size is measured on its leading points: part 1 runs to point 15, but its box ends
    // at 7. Only for part 5 does the box cover the whole part.
    const int box_lasts[5] = {7, 23, 43, 67, 151};
    const Points first = SyntheticDenseShape();
    const Points second = Shifted(first, 1.0f, 0.0f);
    const Points mean = Shifted(first, 0.5f, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LandmarkStabilizer stabilizer(10);
        for (int t = 0; t < 5; ++t) {
            // Trackers 8 to 12 sit at indices 7 to 11. A jitter value takes three frames, so the
            // two pushes below leave these preset means in place.
            stabilizer.Trackers()[7 + t].mean_jitter = c.jitter[t];
        }
        Points out;
        ASSERT_EQ(stabilizer.PushAndSmooth(first, out), 0);
        ASSERT_EQ(stabilizer.PushAndSmooth(second, out), 0);
        for (int p = 0; p < 5; ++p) {
            const double fraction = TwoFrameFraction(lasts[p] - firsts[p] + 1, BoxSize(mean, firsts[p], box_lasts[p]),
                                                     c.denominators[p]);
            for (int i = firsts[p]; i <= lasts[p]; ++i) {
                ASSERT_NEAR(out[i].x - first[i].x, 0.5 + 0.5 * fraction, 2e-4) << "part " << p + 1 << " point " << i;
            }
        }
        for (int i = 152; i < 158; ++i) {
            EXPECT_EQ(out[i], second[i]) << i;
        }
    }
}

TEST(LandmarkStabilizerTest, UnsmoothedDensePointsAlwaysEqualTheInput) {
    LandmarkStabilizer stabilizer(10);
    Points dense = SyntheticDenseShape();
    Points out;
    for (int frame = 0; frame < 14; ++frame) {
        for (size_t i = 0; i < dense.size(); ++i) {
            // The offsets add up and differ by point, so the shape drifts and deforms, and 14
            // frames run past the window of 10.
            dense[i] += cv::Point2f(0.37f * std::sin(frame * 1.7f + i), 0.29f * std::cos(frame * 2.3f + i));
        }
        ASSERT_EQ(stabilizer.PushAndSmooth(dense, out), 0);
        for (int i = 152; i < 158; ++i) {
            ASSERT_EQ(out[i], dense[i]) << frame << " " << i;
        }
    }
}

// Jitter is measured from the segment between the outer frames, not from an endless line. Half a
// pixel beside it gives 100 * 0.5 / 10 = 5; a middle shift of -1 is 1 before the start and gives
// 10; 3.5 is 1.5 past the end at 2 and gives 15.
TEST(PartJitterTrackerTest, JitterIsTheDistanceFromTheStraightPath) {
    struct Case {
        const char* name;
        float middle_x;  // the middle frame's shift; the outer frames sit at 0 and 2
        float middle_y;
        float jitter;
    };
    // A two-point part 10 wide: jitter = 100 rms / 10 with rms per point.
    const Case cases[] = {
        {"on the path", 1.0f, 0.0f, 0.0f},
        {"beside the path", 1.0f, 0.5f, 5.0f},
        {"before the start", -1.0f, 0.0f, 10.0f},
        {"beyond the end", 3.5f, 0.0f, 15.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartJitterTracker tracker;
        tracker.window = 1;
        const float q0[4] = {10, 10, 20, 10};
        const float q1[4] = {10 + c.middle_x, 10 + c.middle_y, 20 + c.middle_x, 10 + c.middle_y};
        const float q2[4] = {12, 10, 22, 10};
        tracker.Update(q0, 4);
        tracker.Update(q1, 4);
        EXPECT_TRUE(tracker.values.empty());
        tracker.Update(q2, 4);
        EXPECT_NEAR(tracker.mean_jitter, c.jitter, 1e-4);
        EXPECT_EQ(tracker.recent.size(), 2u);
    }
}

TEST(PartJitterTrackerTest, MeanJitterMovesFromThe32ndUpdateAndSurvivesResets) {
    PartJitterTracker tracker;
    float v[4] = {10, 10, 20, 10};
    for (int update = 1; update <= 40; ++update) {
        // Zig-zag: every middle frame lies 1 off the path of its neighbours.
        v[1] = v[3] = 10.0f + (update % 2);
        tracker.Update(v, 4);
        if (update < 32) {
            ASSERT_EQ(tracker.mean_jitter, 0.0f) << update;
        } else {
            ASSERT_NEAR(tracker.mean_jitter, 10.0f, 1e-4) << update;
        }
        // Update 3 brings the first value and update 32 the 30th, which completes the first mean.
        // The oldest value is then dropped, so the list stays at 29.
        ASSERT_EQ(tracker.values.size(), static_cast<size_t>(update < 3 ? 0 : std::min(update - 2, 29)));
    }
    const float negative[4] = {-1, -2, -3, -4};
    tracker.Update(negative, 4);
    EXPECT_TRUE(tracker.recent.empty());
    EXPECT_TRUE(tracker.values.empty());
    EXPECT_NEAR(tracker.mean_jitter, 10.0f, 1e-4);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    tracker.Update(v, 4);
    const float with_nan[4] = {nan, 1, 2, 3};
    tracker.Update(with_nan, 4);
    EXPECT_TRUE(tracker.recent.empty());

    // A part collapsed to one point has no size: no value is recorded.
    const float point[4] = {5, 5, 5, 5};
    for (int i = 0; i < 3; ++i) {
        tracker.Update(point, 4);
    }
    EXPECT_TRUE(tracker.values.empty());
}

TEST(FaceTrackStateTest, NewStateAndClearingTheDenseMemory) {
    FaceTrackState state(2);
    EXPECT_EQ(state.mode, 2);
    EXPECT_TRUE(state.sparse_shape.empty() && state.previous_shape.empty() && state.previous_visibility.empty());
    EXPECT_EQ(state.sparse_stabilizer.Window(), 10);
    EXPECT_EQ(state.dense_stabilizer.Window(), 10);

    Points out;
    const Points sparse = SyntheticSparseShape();
    const Points dense = SyntheticDenseShape();
    state.sparse_stabilizer.PushAndSmooth(sparse, out);
    state.dense_stabilizer.PushAndSmooth(dense, out);
    // The first push only stores the frame; this second one gives the trackers the single recent
    // entry checked below.
    state.dense_stabilizer.PushAndSmooth(dense, out);
    state.sparse_similarity = {1, 0, 2, 3, 4, 5};
    state.dense_similarity = {1, 0, 2, 3, 4, 5};
    // The second pass clears an already empty memory and must find the same state, with the
    // trackers' frames and the sparse side kept.
    for (int i = 0; i < 2; ++i) {
        state.ClearDenseMemory();
        EXPECT_EQ(state.dense_stabilizer.FrameCount(), 0);
        EXPECT_TRUE(state.dense_similarity.empty());
        EXPECT_EQ(state.dense_stabilizer.Trackers()[7].recent.size(), 1u);
        EXPECT_EQ(state.sparse_stabilizer.FrameCount(), 1);
        EXPECT_EQ(state.sparse_similarity.size(), 6u);
        EXPECT_EQ(state.mode, 2);
    }
    // The first dense frame after clearing passes unchanged.
    const Points moved = Shifted(dense, 4.0f, 4.0f);
    EXPECT_EQ(state.dense_stabilizer.PushAndSmooth(moved, out), 0);
    ExpectSamePoints(out, moved);
}
