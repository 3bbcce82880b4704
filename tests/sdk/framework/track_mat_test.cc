/*
 * Runs the tracker on a tiny network with constant outputs, then calls its smoothing functions
 * directly. The fixture writes that network to a scratch directory, and TestTracker swaps outputs
 * or the return code after the real postprocessing, so one pass can be made to fail. Corners kept
 * in previous_points_ link one Forward to the next, which is why the cases check that a failure
 * empties them.
 */
#include "sdk/framework/track_mat.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "sdk/foundation/detect_common_item_params.h"
#include "support/scratch_dir.h"
#include "support/tiny_network.h"

namespace vqailib {
namespace {

using Outputs = std::map<std::string, std::vector<float>>;

// Two 4 x 4 corner heatmaps peaking at (0, 0) and (3, 3).
std::vector<float> Corners() {
    // Each heatmap takes 16 values; index 15 of the second is row 3, column 3.
    std::vector<float> values(32, 0.0f);
    values[0] = 1.0f;
    values[16 + 15] = 1.0f;
    return values;
}

class TestTracker : public TrackMat {
public:
    TestTracker() : TrackMat(0.0f) {}
    using TrackMat::points_;
    using TrackMat::previous_points_;

    // Entries of `injected` replace those outputs of the next pass.
    int postprocess(const std::map<std::string, void*>& inputs, void* queue, Outputs* outputs) override {
        // The base runs first, so the injected entries overwrite real outputs instead of being
        // overwritten by them.
        const int code = TrackMat::postprocess(inputs, queue, outputs);
        // Stays in force for later passes until reset, and returns before injected is applied or
        // cleared.
        if (fail != 0) {
            return fail;
        }
        for (const auto& entry : injected) {
            (*outputs)[entry.first] = entry.second;
        }
        // Limits an injection to a single pass.
        injected.clear();
        return code;
    }
    Outputs injected;
    int fail = 0;
};

class TrackMatTest : public ::testing::Test {
protected:
    // Input "input" (1, 3, 16, 16); "prob" (0.1, 0.9); "encode" Corners().
    void Init(TrackMat& tracker) {
        nimbo_test::TestGraphInterpreter graph;
        graph.AddInput("input", {1, 3, 16, 16});
        nimbo_test::AddConstantOutput(graph, "input", "prob", {1, 2, 1, 1}, {0.1f, 0.9f});
        nimbo_test::AddConstantOutput(graph, "input", "encode", {1, 2, 4, 4}, Corners());
        const auto files = nimbo_test::WriteTinyNetwork(graph, dir_, "tracker");
        // A failed assertion leaves only Init; the calling test goes on.
        ASSERT_EQ(tracker.Init(files.proto, files.model, "NAIVE", ""), 0);
    }
    nimbo_test::ScratchDir dir_;
    const cv::Mat image_ = cv::Mat(480, 640, CV_8UC4, cv::Scalar::all(7));
};

TEST_F(TrackMatTest, TracksThroughTheNetwork) {
    TestTracker tracker;
    Init(tracker);
    // Region (100, 100, 40, 40): heatmap cells of 10 pixels.
    DetectItemBaseFrame frame{100, 100, 40, 40, 0};
    // The peaks lie in cells 0 and 3, so the corners are at 100 and 100 + 3 * 10 = 130, which
    // gives the width of 30.
    ASSERT_EQ(tracker.Forward(image_, &frame, 0.0f), 0);
    EXPECT_EQ(frame.x, 100.0f);
    EXPECT_EQ(frame.y, 100.0f);
    EXPECT_EQ(frame.w, 30.0f);
    EXPECT_FLOAT_EQ(frame.confidence, 0.9f);

    VQDetectCommonItemParams item;
    // A region one pixel wide is refused, and no corners from the pass above may remain.
    item.frame = DetectItemBaseFrame{0, 0, 1, 40, 0};
    EXPECT_EQ(tracker.Forward(image_, &item), -210);
    EXPECT_TRUE(tracker.previous_points_.empty());
    // Three channels instead of the four of image_.
    EXPECT_EQ(tracker.Forward(cv::Mat(480, 640, CV_8UC3), &item), -101);
}

TEST_F(TrackMatTest, LostObjectsAndBrokenOutputs) {
    TestTracker tracker;
    Init(tracker);
    DetectItemBaseFrame frame{100, 100, 40, 40, 0};
    ASSERT_EQ(tracker.Forward(image_, &frame, 0.0f), 0);
    frame = DetectItemBaseFrame{100, 100, 40, 40, 0};
    // The second value is the confidence. At 0.5 the object counts as lost: the confidence is
    // still written, but the position is left alone.
    tracker.injected = {{"prob", {0.5f, 0.5f}}};
    EXPECT_EQ(tracker.Forward(image_, &frame, 0.0f), -212);
    EXPECT_EQ(frame.confidence, 0.5f);
    EXPECT_EQ(frame.x, 100.0f);
    EXPECT_TRUE(tracker.previous_points_.empty());
    // The next success is not blended with the corners before the loss (a
    // one-pixel move would weigh (32 / 40)^3).
    frame = DetectItemBaseFrame{101, 100, 40, 40, 0};
    // Blending with the old corner would give 100 + 0.512 = 100.512 here.
    ASSERT_EQ(tracker.Forward(image_, &frame, 0.0f), 0);
    EXPECT_EQ(frame.x, 101.0f);

    // Each output is one value short. The size error leaves even the confidence untouched.
    for (const Outputs& broken : std::vector<Outputs>{{{"prob", {0.9f}}}, {{"encode", std::vector<float>(31, 1.0f)}}}) {
        tracker.injected = broken;
        frame = DetectItemBaseFrame{100, 100, 40, 40, 0.25f};
        EXPECT_EQ(tracker.Forward(image_, &frame, 0.0f), -102);
        EXPECT_EQ(frame.confidence, 0.25f);
    }
    // A postprocessing error reaches the caller unchanged.
    tracker.fail = 0x6000;
    EXPECT_EQ(tracker.Forward(image_, &frame, 0.0f), 0x6000);
    EXPECT_EQ(frame.confidence, 0.25f);
}

TEST(TrackMatSmoothingTest, WeightsOfTheMove) {
    TestTracker tracker;
    // The weight is the cube of 32 times the relative move, capped at 1: 0.32^3 = 0.032768, while
    // 0.05 gives 1.6 and so 1.
    EXPECT_FLOAT_EQ(tracker.GetSmoothRatioValue(0.01f), 0.032768f);
    EXPECT_EQ(tracker.GetSmoothRatioValue(0.05f), 1.0f);
    // Side 64: one pixel weighs 0.125, two the full move.
    tracker.previous_points_ = {{100, 0}, {50, 0}};
    tracker.points_ = {{101, 0}, {50, 2}};
    tracker.SmoothKeyPoints(64.0f, 64.0f);
    EXPECT_FLOAT_EQ(tracker.points_[0].x, 100.125f);
    EXPECT_EQ(tracker.points_[1].y, 2.0f);
    // The smoothed corners, not the raw ones, become the history for the next call.
    EXPECT_EQ(tracker.previous_points_, tracker.points_);
    EXPECT_EQ(tracker.processInput(cv::Mat()), 0);
}

}  // namespace
}  // namespace vqailib
