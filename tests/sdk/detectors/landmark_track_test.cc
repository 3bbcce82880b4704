#include "sdk/detectors/landmark_track.h"

#include <gtest/gtest.h>

namespace vqailib {
namespace {

TEST(LandmarkTrackTest, OutputTrailsByTheDelay) {
    LANDMARKTRACK track;
    cv::Point out(-1, -1);
    for (int i = 0; i < 5; ++i) {
        track.GegenderNewPoint(cv::Point(100 + i, 50), &out, 5);
        EXPECT_EQ(out, cv::Point(0, 0)) << "call " << i;
    }
    // Slot 0 is the centre: its mean takes slots 0 and 1.
    track.GegenderNewPoint(cv::Point(105, 50), &out, 5);
    EXPECT_EQ(out, cv::Point(100, 50));
    // No delay: the input passes through and the stored delay stays.
    track.GegenderNewPoint(cv::Point(7, 8), &out, 0);
    EXPECT_EQ(out, cv::Point(7, 8));
    EXPECT_EQ(track.delay(), 5);
}

TEST(LandmarkTrackTest, LongGapClearsTheHistory) {
    LANDMARKTRACK track;
    cv::Point out;
    for (int i = 0; i < 40; ++i) {
        track.GegenderNewPoint(cv::Point(60 + i, 60), &out, 3);
    }
    EXPECT_TRUE(track.filled()[29]);
    for (int i = 0; i < 30; ++i) {
        track.GegenderNewPoint(cv::Point(0, 0), &out, 3);
    }
    EXPECT_TRUE(track.filled()[29]);
    track.GegenderNewPoint(cv::Point(0, 0), &out, 3);
    EXPECT_TRUE(track.filled()[0]);
    EXPECT_FALSE(track.filled()[1]);
    EXPECT_EQ(track.history()[0], cv::Point(0, 0));
}

TEST(LandmarkTrackTest, InterpolationAndOutliers) {
    LANDMARKTRACK track;
    cv::Point history[LANDMARKTRACK::kHistoryLength] = {};
    bool flags[LANDMARKTRACK::kHistoryLength] = {};
    // Slot 3 is missing. Each filled slot is re-placed between its valid
    // neighbours, weighted as the tracker does; updated slots feed the next.
    const int xs_in[] = {5, 10, 99, 0, 41, 47};
    for (int i = 0; i < 6; ++i) {
        history[i] = cv::Point(xs_in[i], xs_in[i] == 0 ? 0 : 20);
        flags[i] = true;
    }
    track.interpolation(history, flags);
    EXPECT_EQ(history[2], cv::Point(30, 20));  // 41 x 2/3 + 10 x 1/3
    EXPECT_EQ(history[3], cv::Point(35, 20));  // between 30 and 41
    EXPECT_EQ(history[4], cv::Point(41, 20));
    EXPECT_EQ(history[5], cv::Point(47, 20));  // no neighbour above

    // A point 25 px off its neighbours stays out of their means but keeps
    // its own.
    cv::Point row[LANDMARKTRACK::kHistoryLength] = {};
    bool set[LANDMARKTRACK::kHistoryLength] = {};
    const int xs[] = {100, 102, 127, 104, 106};
    for (int i = 0; i < 5; ++i) {
        row[i] = cv::Point(xs[i], 50);
        set[i] = true;
    }
    EXPECT_EQ(track.SmoothPoint(row, set, 3), cv::Point(104, 50));  // 102, 104, 106
    EXPECT_EQ(track.SmoothPoint(row, set, 2), cv::Point(127, 50));  // only itself
    EXPECT_EQ(track.SmoothPoint(row, set, 29), cv::Point(0, 0));
    EXPECT_EQ(track.SmoothPoint(row, set, -1), cv::Point(0, 0));
}

TEST(LandmarkTrackTest, ActionSmoothHoldsALabel) {
    LANDMARKTRACK track;
    EXPECT_EQ(track.ActionSmooth(4, 3, 0, true), 4u);
    const unsigned expected[] = {4, 4, 4, 19};
    for (unsigned want : expected) {
        EXPECT_EQ(track.ActionSmooth(19, 3, 0, true), want);
    }
    // An extra at the hold drops it at once; disabling drops it too.
    EXPECT_EQ(track.ActionSmooth(6, 3, 3, true), 6u);
    EXPECT_EQ(track.ActionSmooth(19, 3, 3, true), 19u);
    EXPECT_EQ(track.ActionSmooth(7, 3, 0, false), 19u);
    EXPECT_EQ(track.ActionSmooth(19, 3, 0, true), 19u);
}

}  // namespace
}  // namespace vqailib
