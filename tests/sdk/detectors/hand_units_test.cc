/*
 * Tests the hand units one at a time: pre-detection, gesture classification with smoothing over
 * frames, and keypoints read from heat maps. Tiny networks with constant outputs replace real
 * models, so pixel values do not affect the scores. A wrapper can also swap the first output after
 * a pass, which gives odd sizes and ties without building another network. The classifier and the
 * keypoint unit keep history between frames, so the order of calls within a test is part of what
 * is tested.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "sdk/detectors/gesture_keypoints.h"
#include "sdk/detectors/gesture_pre_detect.h"
#include "sdk/detectors/hand_detecter.h"
#include "sdk/detectors/vq_hand_classify.h"
#include "sdk/foundation/detect_common_item_params.h"
#include "support/scratch_dir.h"
#include "support/tiny_network.h"

namespace vqailib {
namespace {

// A unit whose first output is replaced by `injected` when that is set.
template <typename Unit>
class InjectedHandUnit : public Unit {
public:
    using Unit::Unit;
    // The base runs first, so the network pass and its return code are real and just the data is
    // swapped. This declaration also hides the other postprocess overloads, which is why the
    // smoothing tests call the plain VQHandClassify.
    int postprocess(const std::map<std::string, void*>& inputs, void* queue,
                    std::map<std::string, std::vector<float>>* outputs) override {
        const int code = Unit::postprocess(inputs, queue, outputs);
        // An empty vector means no replacement, so an empty output cannot be injected. begin() is
        // the output with the smallest name and needs at least one output to exist.
        if (!injected.empty()) {
            outputs->begin()->second = injected;
        }
        return code;
    }
    std::vector<float> injected;
};

class HandUnitsTest : public ::testing::Test {
protected:
    // "input" 4 x 16 x 16 -> `output` of dims, constant values.
    void InitHandUnit(KRNLib& unit, const std::string& output, const krni::DimsVector& dims,
                      const std::vector<float>& values) {
        nimbo_test::TestGraphInterpreter graph;
        graph.AddInput("input", {1, 4, 16, 16});
        nimbo_test::AddConstantOutput(graph, "input", output, dims, values);
        const auto files = nimbo_test::WriteTinyNetwork(graph, dir_, output);
        // A fatal failure here leaves only this helper; the calling test carries on with a unit
        // that is not initialised.
        ASSERT_EQ(unit.Init(files.proto, files.model, "NAIVE", ""), 0);
    }

    nimbo_test::ScratchDir dir_;
};

TEST_F(HandUnitsTest, PreDetectionVerdicts) {
    InjectedHandUnit<GesturePreDetect> unit;
    testing::internal::CaptureStderr();
    // Detect before Init must answer -510 and log, not run.
    EXPECT_EQ(unit.Detect(cv::Mat(8, 8, CV_8UC4)), -510);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("gesture predetect model init failed"), std::string::npos);
    InitHandUnit(unit, "scores", {1, 2, 1, 1}, {0.7f, 0.3f});
    const cv::Mat frame(40, 60, CV_8UC4, cv::Scalar::all(9));
    EXPECT_EQ(unit.Detect(frame), 0);
    // Equal scores do not pass. The injected values stay in force until they are replaced.
    unit.injected = {0.6f, 0.6f};
    EXPECT_EQ(unit.Detect(frame), -512);
    // Same first score as the passing case, but one value where two are needed: a wrong count has
    // its own code.
    unit.injected = {0.7f};
    EXPECT_EQ(unit.Detect(frame), -513);
    // The single score is still injected, yet the answer is -101: the three-channel frame is
    // refused before any scores are looked at.
    EXPECT_EQ(unit.Detect(cv::Mat(40, 60, CV_8UC3)), -101);
}

TEST_F(HandUnitsTest, GestureDecisionWithSmoothing) {
    VQHandClassify classify(16, HandDetecter::GestureLabels());
    classify.SetSmoothCachedFrameCount(4);
    auto scores_with = [](int at, float p) {
        std::vector<float> s(16, 0.0f);
        s[static_cast<size_t>(at)] = p;
        return s;
    };
    float confidence = 0.0f;
    int index = 0;
    // A confident frame is taken and remembered.
    classify.postprocess(scores_with(3, 0.98f), 16, &confidence, &index);
    EXPECT_EQ(index, 3);
    EXPECT_FLOAT_EQ(confidence, 0.98f);
    EXPECT_EQ(classify.remembered_index(), 3);
    // Another confident one is averaged with it: 0.49 for each class.
    classify.postprocess(scores_with(5, 0.98f), 16, &confidence, &index);
    // (0.98 + 0) / 2 = 0.49 for classes 3 and 5 alike, too low to name either. The sum is divided
    // by the two frames held, not by the cache size of 4. An undecided frame leaves the remembered
    // class alone.
    EXPECT_EQ(index, -1);
    EXPECT_EQ(classify.remembered_index(), 3);
    // Setting the count drops the cached frames even when the number is the same. Without this,
    // class 3 would still be in the average.
    classify.SetSmoothCachedFrameCount(4);
    classify.postprocess(scores_with(5, 0.98f), 16, &confidence, &index);
    EXPECT_EQ(index, 5);
    // Unsure, or "OTHERS" below its stricter bound: the remembered class.
    classify.postprocess(scores_with(3, 0.96f), 16, &confidence, &index);
    // 0.98 was enough to take a class and 0.96 is not, so the remembered 5 is returned, though
    // with this frame's own confidence.
    EXPECT_EQ(index, 5);
    EXPECT_FLOAT_EQ(confidence, 0.96f);
    // Class 12 is "OTHERS": even 0.99 does not take it, although 0.98 was enough for classes 3 and
    // 5.
    classify.postprocess(scores_with(12, 0.99f), 16, &confidence, &index);
    EXPECT_EQ(index, 5);
    classify.postprocess(scores_with(7, 0.4f), 16, &confidence, &index);
    // At 0.4 the frame is too weak even for the remembered class, so the answer is -1.
    EXPECT_EQ(index, -1);
    // Only the given count is read.
    classify.postprocess(scores_with(9, 0.99f), 4, &confidence, &index);
    EXPECT_EQ(index, -1);
}

TEST_F(HandUnitsTest, GestureResetsCountMisses) {
    VQHandClassify classify(16, HandDetecter::GestureLabels());
    classify.SetSmoothCachedFrameCount(4);
    float confidence = 0.0f;
    int index = 0;
    std::vector<float> fist(16, 0.0f);
    fist[3] = 0.99f;
    classify.postprocess(fist, 16, &confidence, &index);
    // Eleven misses in a row keep the gesture; the twelfth below forgets it, and the index falls
    // back to 13.
    for (int i = 0; i < 11; ++i) {
        classify.ResetSmoothCachedValues();
    }
    EXPECT_EQ(classify.remembered_index(), 3);
    classify.ResetSmoothCachedValues();
    EXPECT_EQ(classify.remembered_index(), 13);
    EXPECT_EQ(classify.GetClassifyNameWithIndex(13), "");
    EXPECT_EQ(classify.GetClassifyNameWithIndex(12), "OTHERS");

    // A box under 20 px leaves the item as it was.
    VQDetectCommonItemParams item;
    item.frame = {10, 10, 19, 40, 1};
    item.index = 8;
    item.classifyName = "ROCK";
    // The width of 19 alone is too small, though the height is 40. The check comes before the
    // network, which this unit does not have.
    EXPECT_EQ(classify.Forward(cv::Mat(100, 100, CV_8UC4), &item), -410);
    EXPECT_EQ(item.index, 8);
    EXPECT_EQ(item.classifyName, "ROCK");
}

TEST_F(HandUnitsTest, GestureReadsNoMoreThanTheNetworkGives) {
    InjectedHandUnit<VQHandClassify> classify(16, HandDetecter::GestureLabels());
    classify.SetSmoothCachedFrameCount(4);
    // The unit is built for 16 classes but the network gives 4 scores. The best is the last of
    // them, so a loop that stops too early would miss it and one that runs to 16 would read past
    // the buffer.
    InitHandUnit(classify, "prob", {1, 4, 1, 1}, {0.0f, 0.0f, 0.0f, 0.99f});
    VQDetectCommonItemParams item;
    item.frame = {10, 10, 40, 40, 1};
    ASSERT_EQ(classify.Forward(cv::Mat(100, 100, CV_8UC4, cv::Scalar::all(0)), &item), 0);
    EXPECT_EQ(item.index, 3);
    EXPECT_EQ(item.classifyName, "FIST");
}

class GestureKeypointsTest : public HandUnitsTest {
protected:
    void SetUp() override {
        std::vector<float> maps;
        for (size_t c = 0; c < 21; ++c) {
            std::vector<float> plane(64, 0.0f);
            // Plane c peaks at cell c of an 8 x 8 map, so point c is expected at column c % 8 and
            // row c / 8: point 9 is at column 1, row 1.
            plane[c] = 1.0f;
            maps.insert(maps.end(), plane.begin(), plane.end());
        }
        maps_ = maps;
        InitHandUnit(unit_, "heat", {1, 21, 8, 8}, maps);
    }

    // Clears the lists so that their size afterwards shows what this call added. The unit's own
    // history is kept, so successive calls act like successive frames.
    int RunKeypoints(float x, float y, float w, float h, VQDetectCommonItemParams* item) {
        item->frame = {x, y, w, h, 1};
        item->point_x.clear();
        item->point_y.clear();
        return unit_.Forward(frame_, item);
    }

    InjectedHandUnit<GestureKeypoints> unit_;
    std::vector<float> maps_;
    cv::Mat frame_ = cv::Mat(300, 300, CV_8UC4, cv::Scalar::all(0));
};

TEST_F(GestureKeypointsTest, PointsFromHeatMapsThenSmoothed) {
    VQDetectCommonItemParams item;
    // Crop x0 = 28, width 124: 15.5 px per heat-map cell.
    ASSERT_EQ(RunKeypoints(40, 40, 100, 100, &item), 0);
    ASSERT_EQ(item.point_x.size(), 23u);
    ASSERT_EQ(item.point_y.size(), 23u);
    // 28 + 1 * 15.5 = 43.5 across; row 0 gives the crop's top edge, 28.
    EXPECT_FLOAT_EQ(item.point_x[1], 43.5f);
    EXPECT_FLOAT_EQ(item.point_y[1], 28.0f);
    EXPECT_FLOAT_EQ(item.point_y[9], 43.5f);  // row 1, column 1
    // Points 21 and 22 are the corners of the box itself, (40, 40) and (140, 140), not heat-map
    // peaks.
    EXPECT_FLOAT_EQ(item.point_x[21], 40.0f);
    EXPECT_FLOAT_EQ(item.point_y[22], 140.0f);

    // The box moves by hand size / 32: its corners go 40 % of the way.
    ASSERT_EQ(RunKeypoints(43.875f, 40, 100, 100, &item), 0);
    // The box moved 3.875 = 124 / 32, and 40 + 0.4 * 3.875 = 41.55. y did not move, so blending
    // leaves it at 40.
    EXPECT_FLOAT_EQ(item.point_x[21], 41.55f);
    EXPECT_FLOAT_EQ(item.point_y[21], 40.0f);

    // Equal maxima: the first one (history forgotten first).
    EXPECT_EQ(RunKeypoints(40, 40, 0, 0, &item), -310);
    unit_.injected = maps_;
    unit_.injected[0] = 0.0f;
    unit_.injected[1] = 1.0f;
    // Cell 40 is column 0, row 5, and would give (28, 105.5). Cell 1 has the same value and comes
    // first, hence (43.5, 28).
    unit_.injected[40] = 1.0f;
    ASSERT_EQ(RunKeypoints(40, 40, 100, 100, &item), 0);
    EXPECT_FLOAT_EQ(item.point_x[0], 43.5f);
    EXPECT_FLOAT_EQ(item.point_y[0], 28.0f);
}

TEST_F(GestureKeypointsTest, CropsAndClampsInsideTheFrame) {
    VQDetectCommonItemParams item;
    // A box reaching the far edges: the crop stops two pixels inside.
    ASSERT_EQ(RunKeypoints(250, 250, 50, 50, &item), 0);
    // The box ends at 250 + 50 = 300, the frame's edge; the corner is held to 300 - 2 = 298.
    EXPECT_FLOAT_EQ(item.point_x[22], 298.0f);
    EXPECT_FLOAT_EQ(item.point_y[22], 298.0f);
    for (float x : item.point_x) {
        EXPECT_LE(x, 298.0f);
    }
    // Shows there is history to lose before the next call clears it.
    EXPECT_FALSE(unit_.previous_points().empty());
    // Under one pixel: -310 and the history is forgotten.
    EXPECT_EQ(RunKeypoints(100, 100, 0, 50, &item), -310);
    EXPECT_TRUE(unit_.previous_points().empty());
    EXPECT_TRUE(item.point_x.empty());
    // Fewer heat maps than points: refused, item unchanged.
    unit_.injected.assign(20 * 64, 0.0f);
    EXPECT_EQ(RunKeypoints(40, 40, 100, 100, &item), -113);
    EXPECT_TRUE(item.point_x.empty());
    // The value matches 1 - 75 / 300, using the rectangle's longer side; the 30 px side would give
    // 0.9.
    EXPECT_FLOAT_EQ(unit_.GetHandZaxis(frame_, cv::Rect(0, 0, 75, 30)), 0.75f);
}

}  // namespace
}  // namespace vqailib
