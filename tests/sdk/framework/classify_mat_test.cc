/*
 * Drives ClassifyMat with a tiny averaging network and with chosen scores, checking region limits,
 * the confidence threshold, label lookup and smoothing over frames. Init writes the network into
 * the scratch directory and loads it, so it comes before any classification that should succeed.
 * Classify queues one score vector, which the overridden postprocess swaps in after the real pass;
 * preprocessing stays real while the decision sees known numbers. The smoothing test passes scores
 * in directly and needs no network.
 */
#include "sdk/framework/classify_mat.h"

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

// The override of postprocess would hide the base overload that takes a score vector; the using
// declaration keeps that one callable for the smoothing test.
class TestClassifier : public ClassifyMat {
public:
    TestClassifier(unsigned long count, const std::vector<std::string>& labels) : ClassifyMat(count, labels) {}
    using ClassifyMat::postprocess;
    using ClassifyMat::smooth_cache_;

    // Each pass's first output becomes the next injected scores, if any.
    int postprocess(const std::map<std::string, void*>& inputs, void* queue, Outputs* outputs) override {
        // The real pass runs first because the swap below overwrites the first entry of the output
        // map, which has to exist by then.
        const int code = ClassifyMat::postprocess(inputs, queue, outputs);
        // A forced failure returns before the queue is touched, so scores queued for that pass
        // stay in place.
        if (fail != 0) {
            return fail;
        }
        if (!injected.empty()) {
            outputs->begin()->second = injected.front();
            injected.erase(injected.begin());
        }
        return code;
    }
    std::vector<std::vector<float>> injected;
    int fail = 0;
};

class ClassifyMatTest : public ::testing::Test {
protected:
    // Input (1, 3, 8, 8); "scores" (1, 3, 1, 1), the mean of every converted
    // colour plane.
    void Init(ClassifyMat& classifier) {
        nimbo_test::TestGraphInterpreter graph;
        graph.AddInput("input", {1, 3, 8, 8});
        // Averaging over axes 2 and 3 with the dimensions kept gives one value per colour plane.
        // Adding 0 changes no value and only yields an output named "scores".
        nimbo_test::AddReduceMean(graph, "mean", "input", "m", {2, 3}, true);
        nimbo_test::AddBinaryWithConstant(graph, krni::LAYER_ADD, "Add", "out", "m", "scores", {1, 1, 1, 1}, {0});
        graph.AddOutput("scores");
        const auto files = nimbo_test::WriteTinyNetwork(graph, dir_, "classifier");
        ASSERT_EQ(classifier.Init(files.proto, files.model, "NAIVE", ""), 0);
    }

    // Classifies a 100 x 100 image's 40-pixel region after injecting scores.
    static int Classify(TestClassifier& classifier, const std::vector<float>& scores, VQDetectCommonItemParams* item) {
        // Assigning the whole queue discards leftovers from an earlier call. Empty scores still
        // make one queue entry, so the pass then yields an empty output and not the network's
        // three values.
        classifier.injected = {scores};
        item->frame = DetectItemBaseFrame{10.9f, 10, 40, 40, 0};
        return classifier.Forward(cv::Mat(100, 100, CV_8UC4, cv::Scalar::all(0)), item);
    }

    nimbo_test::ScratchDir dir_;
};

TEST_F(ClassifyMatTest, ClassifiesThroughTheNetwork) {
    ClassifyMat classifier(0, {"blue", "green", "red"});
    int index = 7;
    float confidence = 0.0f;
    const cv::Mat image(60, 80, CV_8UC4, cv::Scalar(255, 0, 128, 255));
    EXPECT_EQ(classifier.classify(image, &index, &confidence), -33);
    Init(classifier);
    // Blue 255 becomes about 1, green -1, red about 0.
    ASSERT_EQ(classifier.classify(image, 30, 10, 40, 40, &index, &confidence), 0);
    EXPECT_EQ(index, 0);
    EXPECT_NEAR(confidence, 1.0f, 1e-5);
    // The whole-image form accepts 5 x 5 pixels, although the region form refuses a side of 19 in
    // RegionsAndFailures.
    ASSERT_EQ(classifier.classify(cv::Mat(5, 5, CV_8UC4, cv::Scalar(0, 255, 0, 0)), &index, &confidence), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(classifier.classify(cv::Mat(60, 80, CV_8UC3), &index, &confidence), -101);
}

TEST_F(ClassifyMatTest, DecisionsAndNames) {
    TestClassifier classifier(0, {"a", "b"});
    Init(classifier);
    struct Row {
        std::vector<float> scores;
        int index;
        float confidence;
        std::string name;
    };
    // A best score of 0.45 misses the threshold and gives index -1, yet the confidence is still
    // reported; exactly 0.5 passes. Index 2 has no label here, so the index stands and the name is
    // empty. With only negative scores the search never rises above its start of 0, hence
    // confidence 0.
    for (const Row& row : std::vector<Row>{{{0.2f, 0.45f, 0.35f}, -1, 0.45f, ""},
                                           {{0.1f, 0.5f}, 1, 0.5f, "b"},
                                           {{0.7f, 0.1f}, 0, 0.7f, "a"},
                                           {{0.1f, 0.2f, 0.7f}, 2, 0.7f, ""},
                                           {{-0.5f, -0.1f}, -1, 0.0f, ""}}) {
        VQDetectCommonItemParams item;
        ASSERT_EQ(Classify(classifier, row.scores, &item), 0);
        EXPECT_EQ(item.index, row.index) << row.confidence;
        EXPECT_FLOAT_EQ(item.classifyConfidence, row.confidence);
        EXPECT_EQ(item.classifyName, row.name);
    }
}

TEST_F(ClassifyMatTest, ClassCountLimitsScoresAndNames) {
    TestClassifier classifier(2, {"a", "b", "c"});
    Init(classifier);
    VQDetectCommonItemParams item;
    // A class count of 2 hides the 0.9 at index 2, so 0.6 at index 1 wins. The same limit makes
    // the name of index 2 empty although a third label was given.
    ASSERT_EQ(Classify(classifier, {0.1f, 0.6f, 0.9f}, &item), 0);
    EXPECT_EQ(item.index, 1);
    EXPECT_EQ(classifier.GetClassifyNameWithIndex(2), "");
    EXPECT_EQ(classifier.GetClassifyNameWithIndex(-1), "");

    // More classes than the output holds: only the output is read.
    TestClassifier wide(5, {"a", "b", "c"});
    Init(wide);
    ASSERT_EQ(Classify(wide, {0.1f, 0.2f, 0.9f}, &item), 0);
    EXPECT_EQ(item.index, 2);
    EXPECT_EQ(item.classifyName, "c");
}

TEST_F(ClassifyMatTest, RegionsAndFailures) {
    TestClassifier classifier(0, {"a", "b"});
    Init(classifier);
    const cv::Mat image(100, 100, CV_8UC4, cv::Scalar::all(0));
    int index = 5;
    float confidence = 0.25f;
    classifier.injected = {{0.9f, 0.1f}, {0.9f, 0.1f}};
    // Had the width been reduced by the 5 columns left of the image, 19 would remain and the call
    // would be refused; success shows that only x moves.
    EXPECT_EQ(classifier.classify(image, -5, 0, 24, 30, &index, &confidence), 0);  // clamped to x 0, width 24
    EXPECT_EQ(classifier.classify(image, 80, 0, 40, 40, &index, &confidence), 0);  // cut at 20
    // Both calls above set index to 0, so 5 is put back to show that a refused region writes
    // nothing. The confidence keeps the 0.9 of the last successful call.
    index = 5;
    EXPECT_EQ(classifier.classify(image, 81, 0, 40, 40, &index, &confidence), -410);
    EXPECT_EQ(classifier.classify(image, 0, 0, 40, 19, &index, &confidence), -410);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(confidence, 0.9f);

    VQDetectCommonItemParams item;
    item.index = 3;
    item.classifyConfidence = 0.25f;
    item.classifyName = "x";
    item.frame = DetectItemBaseFrame{0, 0, 19, 40, 0};
    // Forward clears the name even when it refuses the region, but leaves index and confidence
    // alone.
    EXPECT_EQ(classifier.Forward(image, &item), -410);
    EXPECT_EQ(item.index, 3);
    EXPECT_EQ(item.classifyConfidence, 0.25f);
    EXPECT_EQ(item.classifyName, "");

    // No scores, and a failed pass.
    EXPECT_EQ(Classify(classifier, {}, &item), -401);
    EXPECT_EQ(item.index, -1);
    item.index = 3;
    classifier.fail = 0x6000;
    item.classifyName = "x";
    EXPECT_EQ(Classify(classifier, {0.9f, 0.1f}, &item), 0x6000);
    EXPECT_EQ(item.index, 3);
    EXPECT_EQ(item.classifyName, "");
    EXPECT_EQ(classifier.Forward(image, nullptr), -101);
}

TEST_F(ClassifyMatTest, SmoothingAveragesTheLastFrames) {
    TestClassifier classifier(0, {"a", "b"});
    const std::vector<std::vector<float>> frames = {{0.9f, 0.1f}, {0.2f, 0.8f}, {0.3f, 0.7f}, {0.1f, 0.9f}};
    classifier.SetSmoothCachedFrameCount(3);
    float confidence = 0.0f;
    int index = 0;
    // The second frame alone would pick "b" with 0.8, but the averages are 0.55 and 0.45, so "a"
    // holds. At the fourth frame the first one has left the window, giving (0.8 + 0.7 + 0.9) / 3 =
    // 0.8 for "b".
    const std::vector<float> expected = {0.9f, (0.9f + 0.2f) / 2, (0.1f + 0.8f + 0.7f) / 3, (0.8f + 0.7f + 0.9f) / 3};
    const std::vector<int> indices = {0, 0, 1, 1};
    for (size_t f = 0; f < frames.size(); ++f) {
        ASSERT_EQ(classifier.postprocess(frames[f], 2, &confidence, &index), 0);
        EXPECT_NEAR(confidence, expected[f], 1e-6) << f;
        EXPECT_EQ(index, indices[f]) << f;
    }
    EXPECT_EQ(classifier.smooth_cache_.size(), 3u);
    // The fourth frame's first score: (b + c + d) / 3.
    std::vector<float> scores;
    classifier.SetSmoothCachedFrameCount(3);
    for (size_t f = 0; f < 4; ++f) {
        // SmoothConfidenceValue writes the averages back into the vector it is given, so each
        // frame is copied first.
        scores = frames[f];
        classifier.SmoothConfidenceValue(&scores, 2, &classifier.smooth_cache_);
    }
    EXPECT_NEAR(scores[0], (0.2f + 0.3f + 0.1f) / 3, 1e-6);
    classifier.ResetSmoothCachedValues();
    EXPECT_TRUE(classifier.smooth_cache_.empty());

    // argmax from 0 at index 0, strictly greater only.
    classifier.argmax({0.3f, 0.3f, -1.0f}, 0, &confidence, &index);
    EXPECT_EQ(index, 0);
    // The count of 2 keeps the 0.9 at index 2 out of the search.
    classifier.argmax({-0.3f, 0.3f, 0.9f}, 2, &confidence, &index);
    EXPECT_EQ(index, 1);
    // argmax itself applies no threshold: it reports index 0 here, where Forward turns the same
    // kind of input into -1.
    classifier.argmax({-0.3f, -0.2f}, 0, &confidence, &index);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(confidence, 0.0f);
}

}  // namespace
}  // namespace vqailib
