/*
 * Checks how DetectClsBase crops a box with padding, classifies it as face or nonface, shifts the
 * box by the predicted deltas and reduces a list to its best face. TestVerifier runs the real pass
 * and then replaces the whole output map with the next queued one, so a list of items uses up the
 * queue in item order. Init must load the tiny network before Forward can succeed, while the crop
 * test calls a static function and needs neither.
 */
#include "sdk/framework/detect_cls_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "sdk/foundation/detect_common_result.h"
#include "support/scratch_dir.h"
#include "support/tiny_network.h"

namespace vqailib {
namespace {

using Outputs = std::map<std::string, std::vector<float>>;

class TestVerifier : public DetectClsBase {
public:
    // The label order fixes the meaning of the indices: 0 is "nonface" and 1 is "face", the class
    // that the list form keeps.
    TestVerifier() : DetectClsBase({"nonface", "face"}) {}
    using DetectClsBase::labels_;

    // Each pass takes the next injected outputs, when there are any.
    int postprocess(const std::map<std::string, void*>& inputs, void* queue, Outputs* outputs) override {
        const int code = DetectClsBase::postprocess(inputs, queue, outputs);
        // Checked before the queue, so a forced failure consumes no queued result.
        if (fail != 0) {
            return fail;
        }
        // Replacing the complete map, not just one vector, lets a test leave out "164" or "165"
        // altogether.
        if (!injected.empty()) {
            *outputs = injected.front();
            injected.pop_front();
        }
        return code;
    }
    std::deque<Outputs> injected;
    int fail = 0;
};

// "164" carries the four box deltas and "165" the class scores. The default zero deltas leave the
// box where it was.
Outputs Result(const std::vector<float>& scores, const std::vector<float>& loc = {0, 0, 0, 0}) {
    return {{"164", loc}, {"165", scores}};
}

// The confidence 0.2 and the name "before" are marks: a test that still finds them knows that
// Forward did not write those fields.
VQDetectCommonItemParams Face(float x, float y, float side) {
    VQDetectCommonItemParams item;
    item.frame = DetectItemBaseFrame{x, y, side, side, 0.2f};
    item.classifyName = "before";
    return item;
}

class DetectClsBaseTest : public ::testing::Test {
protected:
    // Input (1, 3, 24, 24); "164" zero deltas, "165" scores (0.3, 0.7).
    void Init(TestVerifier& verifier) {
        nimbo_test::TestGraphInterpreter graph;
        graph.AddInput("input", {1, 3, 24, 24});
        nimbo_test::AddConstantOutput(graph, "input", "164", {1, 4, 1, 1}, {0, 0, 0, 0});
        nimbo_test::AddConstantOutput(graph, "input", "165", {1, 2, 1, 1}, {0.3f, 0.7f});
        const auto files = nimbo_test::WriteTinyNetwork(graph, dir_, "verifier");
        ASSERT_EQ(verifier.Init(files.proto, files.model, "NAIVE", ""), 0);
    }
    nimbo_test::ScratchDir dir_;
    const cv::Mat image_ = cv::Mat(480, 640, CV_8UC4, cv::Scalar(50, 60, 70, 255));
};

TEST(DetectClsBaseCropTest, BordersWhereTheBoxLeavesTheImage) {
    cv::Mat image(20, 30, CV_8UC4);
    cv::randu(image, 0, 255);
    // Touching the right border: the crop is the image's own pixels.
    cv::Mat crop = DetectClsBase::PadResizeInput(image, {20, 5, 10, 10, 0}, cv::Size(10, 10));
    ASSERT_EQ(crop.size(), cv::Size(10, 10));
    EXPECT_EQ(cv::norm(crop, image(cv::Rect(20, 5, 10, 10)), cv::NORM_INF), 0.0);

    // Ten columns left of the image, rounded from -10.4.
    crop = DetectClsBase::PadResizeInput(image, {-10.4f, 5, 12, 12, 0}, cv::Size(12, 12));
    ASSERT_EQ(crop.size(), cv::Size(12, 12));
    // Crop columns 0 to 9 lie outside the image and are filled with opaque black; columns 10 and
    // 11 are image columns 0 and 1.
    EXPECT_EQ(cv::norm(crop(cv::Rect(0, 0, 10, 12)), cv::Mat(12, 10, CV_8UC4, cv::Scalar(0, 0, 0, 255)), cv::NORM_INF),
              0.0);
    EXPECT_EQ(cv::norm(crop(cv::Rect(10, 0, 2, 12)), image(cv::Rect(0, 5, 2, 12)), cv::NORM_INF), 0.0);

    // Resized, and refused rather than allocated.
    EXPECT_EQ(DetectClsBase::PadResizeInput(image, {0, 0, 30, 20, 0}, cv::Size(7, 5)).size(), cv::Size(7, 5));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Zero width, a NaN position, a side of 1e7 and a position of -1e20 each give an empty Mat. At
    // four bytes per pixel the third would need 4e14 bytes.
    for (const DetectItemBaseFrame& box : std::vector<DetectItemBaseFrame>{
             {0, 0, 0, 10, 0}, {nan, 0, 10, 10, 0}, {0, 0, 1e7f, 1e7f, 0}, {-1e20f, 0, 10, 10, 0}}) {
        EXPECT_TRUE(DetectClsBase::PadResizeInput(image, box, cv::Size(8, 8)).empty()) << box.x << " " << box.w;
    }
    EXPECT_TRUE(DetectClsBase::PadResizeInput(cv::Mat(), {0, 0, 5, 5, 0}, cv::Size(8, 8)).empty());
}

TEST_F(DetectClsBaseTest, VerifiesThroughTheNetwork) {
    TestVerifier verifier;
    VQDetectCommonItemParams item = Face(100, 100, 50);
    EXPECT_EQ(verifier.Forward(image_, &item, 0), -32);
    Init(verifier);
    // A bare nullptr would fit both the item and the list overload, so the cast selects one. A
    // null item counts as nothing to do and returns 0, even though the verifier is loaded.
    EXPECT_EQ(verifier.Forward(image_, static_cast<VQDetectCommonItemParams*>(nullptr), 0), 0);
    ASSERT_EQ(verifier.Forward(image_, &item, 0), 0);
    EXPECT_EQ(item.index, 1);
    EXPECT_EQ(item.classifyName, "face");
    EXPECT_FLOAT_EQ(item.classifyConfidence, 0.7f);
    // Zero deltas give the box back.
    EXPECT_NEAR(item.frame.x, 100.0f, 1e-3);
    EXPECT_NEAR(item.frame.y, 100.0f, 1e-3);
    EXPECT_NEAR(item.frame.w, 50.0f, 1e-3);
    EXPECT_FLOAT_EQ(item.frame.confidence, 0.7f);

    EXPECT_EQ(verifier.Forward(cv::Mat(480, 640, CV_8UC3), &item, 0), -101);
}

TEST_F(DetectClsBaseTest, ClassesThresholdAndRefinement) {
    TestVerifier verifier;
    Init(verifier);
    struct Row {
        std::vector<float> scores;
        int index;
        std::string name;
        bool refined;
    };
    // The score has to exceed 0.5: 0.55 is classified, while the tie at 0.5 gives -1 and leaves
    // name, box and box confidence alone, though classifyConfidence is still written. Nonface
    // boxes are refined as well. Index 2 has no label, so its name becomes empty, but it still
    // counts as classified.
    for (const Row& row : std::vector<Row>{{{0.3f, 0.7f}, 1, "face", true},
                                           {{0.6f, 0.4f}, 0, "nonface", true},
                                           {{0.45f, 0.55f}, 1, "face", true},
                                           {{0.5f, 0.5f}, -1, "before", false},
                                           {{0.1f, 0.2f, 0.7f}, 2, "", true}}) {
        VQDetectCommonItemParams item = Face(100, 100, 50);
        // The centre moves right by a tenth of the box.
        verifier.injected = {Result(row.scores, {1, 0, 0, 0})};
        ASSERT_EQ(verifier.Forward(image_, &item, 0), 0);
        EXPECT_EQ(item.index, row.index);
        EXPECT_EQ(item.classifyName, row.name);
        const float best = *std::max_element(row.scores.begin(), row.scores.end());
        EXPECT_FLOAT_EQ(item.classifyConfidence, best);
        EXPECT_NEAR(item.frame.x, row.refined ? 105.0f : 100.0f, 1e-3) << row.index;
        EXPECT_FLOAT_EQ(item.frame.confidence, row.refined ? best : 0.2f);
    }
}

TEST_F(DetectClsBaseTest, ListKeepsTheBestFace) {
    TestVerifier verifier;
    Init(verifier);
    VQDetectCommonResultStruct result;
    result.items = {Face(10, 10, 40), Face(100, 100, 40), Face(200, 200, 40), Face(300, 300, 40)};
    // The third item also scores 0.9, but for nonface, so it is dropped. Among the faces with 0.8,
    // 0.9 and 0.6 the second wins, recognisable by x = 100.
    verifier.injected = {Result({0.2f, 0.8f}), Result({0.1f, 0.9f}), Result({0.9f, 0.1f}), Result({0.4f, 0.6f})};
    ASSERT_EQ(verifier.Forward(image_, &result, 0), 0);
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_FLOAT_EQ(result.items[0].classifyConfidence, 0.9f);
    EXPECT_NEAR(result.items[0].frame.x, 100.0f, 1e-3);

    // A failing item leaves the list as it was.
    result.items = {Face(10, 10, 40), Face(100, 100, 40)};
    verifier.injected = {Result({0.2f, 0.8f}), Result({0.1f})};
    EXPECT_EQ(verifier.Forward(image_, &result, 0), 0);  // 0.1 alone: unclassified, dropped
    EXPECT_EQ(result.items.size(), 1u);
    result.items = {Face(10, 10, 40), Face(100, 100, 40)};
    // The second result has three deltas where four are needed. The first item had already passed,
    // yet it still reads "before" afterwards: nothing reaches the caller's list unless all items
    // succeed.
    verifier.injected = {Result({0.2f, 0.8f}), Result({0.2f, 0.8f}, {1, 2, 3})};
    EXPECT_EQ(verifier.Forward(image_, &result, 0), -102);
    ASSERT_EQ(result.items.size(), 2u);
    EXPECT_EQ(result.items[0].classifyName, "before");
}

TEST_F(DetectClsBaseTest, MissingOutputsAndFailedPasses) {
    TestVerifier verifier;
    Init(verifier);
    // In turn: no scores entry, no deltas entry, an empty score vector and only two deltas. Each
    // gives -102 and leaves the box in place.
    for (const Outputs& outputs : std::vector<Outputs>{
             {{"164", {0, 0, 0, 0}}}, {{"165", {0.2f, 0.8f}}}, Result({}), Result({0.2f, 0.8f}, {0, 0})}) {
        VQDetectCommonItemParams item = Face(100, 100, 50);
        verifier.injected = {outputs};
        EXPECT_EQ(verifier.Forward(image_, &item, 0), -102);
        EXPECT_EQ(item.index, -1);
        EXPECT_EQ(item.frame.x, 100.0f);
    }
    VQDetectCommonItemParams item = Face(100, 100, 50);
    // The code of a failed pass comes back unchanged, and the item keeps its earlier name.
    verifier.fail = 0x6000;
    EXPECT_EQ(verifier.Forward(image_, &item, 0), 0x6000);
    EXPECT_EQ(item.classifyName, "before");
    EXPECT_EQ(item.index, -1);
}

}  // namespace
}  // namespace vqailib
