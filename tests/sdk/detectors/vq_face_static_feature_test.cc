/*
 * Checks a classifier that decodes two label scores and an age from a face and caches results by
 * trace id. Setup() writes a network that answers with fixed numbers, so a second call with other
 * numbers shows whether an answer came from the network or from the cache. RunFaces() sends a face
 * list and goes through that cache; RunPoints() sends bare landmarks, which have no trace id.
 * Setup also rewrites a process-wide label list, which the fixture puts back after each test.
 */
#include "sdk/detectors/vq_face_static_feature.h"

#include <gtest/gtest.h>

#include <limits>
#include <opencv2/core.hpp>

#include "scene_feature_networks.h"
#include "sdk/detectors/face_detect_result.h"
#include "sdk/foundation/ai_keys.h"
#include "sdk/foundation/detect_common_item_history.h"
#include "sdk/foundation/detect_common_result.h"
#include "sdk/foundation/image_data.h"

namespace vqailib {
namespace {

using nimbo_test::MakeSceneFace;
using nimbo_test::MakeSceneFaces;

// Keeps the process-wide label list as a test found it.
class StaticFeatureNamesGuard {
public:
    // Setup reads labels from config.ini into this static vector. Without the copy, "Adult" and
    // "Child" from one test would still be the labels in the next.
    StaticFeatureNamesGuard() : saved_(VQFaceStaticFeature::kFeatureNames) {}
    ~StaticFeatureNamesGuard() { VQFaceStaticFeature::kFeatureNames = saved_; }

private:
    std::vector<std::string> saved_;
};

class VQFaceStaticFeatureTest : public ::testing::Test {
protected:
    VQFaceStaticFeatureTest() : frame_(200, 200, CV_8UC4, cv::Scalar(40, 80, 120, 255)) {
        image_ = VQImageDataCreateFromMat(frame_, VQ_FORMAT_BGRA);
    }

    // Sets feature up on "NAIVE" with a network answering (p0, p1, age).
    int Setup(VQFaceStaticFeature& feature, float p0, float p1, float age, const std::string& ini = "") {
        dirs_.emplace_back(new nimbo_test::ScratchDir);
        SDKModelConfig config;
        config.map["root-path"] = nimbo_test::WriteStaticFeatureModelDir(*dirs_.back(), "score", p0, p1, age, ini);
        return feature.SetupWithModel(config);
    }
    int RunFaces(VQFaceStaticFeature& feature, const FaceDetectResult& faces, VQDetectCommonResultStruct* out) {
        return feature.Forward({{kForwardInputKeyImage, &image_}, {kForwardInputKeyFaceList,
                                                                    const_cast<FaceDetectResult*>(&faces)}},
                               {{kForwardOutputKeyDefault, out}}, 0);
    }
    int RunPoints(VQFaceStaticFeature& feature, VQDetectCommonResultStruct* out) {
        const FaceDetectResult faces = MakeSceneFaces({MakeSceneFace(0.2f, -1, -1)});
        float points[256][2];
        EXPECT_EQ(feature.AssembleFacePoints(&image_, &faces, points), 0);
        return feature.Forward({{kForwardInputKeyImage, &image_}, {"face_feature", points}},
                               {{kForwardOutputKeyDefault, out}}, 0);
    }

    StaticFeatureNamesGuard names_guard_;
    cv::Mat frame_;
    VQImageData image_;
    std::vector<std::unique_ptr<nimbo_test::ScratchDir>> dirs_;
};

TEST_F(VQFaceStaticFeatureTest, DecodesLabelConfidenceAndAge) {
    struct Case {
        float p0, p1, age;
        const char* name;
        float confidence;
        int years;
    };
    // The higher score picks the label and is its confidence; the second wins a tie, as 0.6
    // against 0.6 gives "Female". The age is the third value times 100, cut and not rounded: 0.257
    // becomes 25.
    const Case cases[] = {
        {0.9f, 0.1f, 0.30f, "Male", 0.9f, 30},
        {0.3f, 0.7f, 0.257f, "Female", 0.7f, 25},
        {0.6f, 0.6f, 0.0f, "Female", 0.6f, 0},
    };
    for (const Case& c : cases) {
        VQFaceStaticFeature feature;
        ASSERT_EQ(Setup(feature, c.p0, c.p1, c.age), 0);
        VQDetectCommonResultStruct out;
        ASSERT_EQ(RunPoints(feature, &out), 0);
        ASSERT_EQ(out.items.size(), 1u);
        EXPECT_EQ(out.items[0].classifyName, c.name);
        EXPECT_FLOAT_EQ(out.items[0].classifyConfidence, c.confidence);
        EXPECT_EQ(out.items[0].index, c.years);
    }
}

// Follows faces 5 and 7 across frames. A face repeats its first answer until its history agrees
// confidently; then the cached entry is marked "High" and takes the new label and age, so one
// differing frame does not change the label.
TEST_F(VQFaceStaticFeatureTest, FaceAnswersWithItsFirstResultUntilPromoted) {
    VQFaceStaticFeature feature;
    ASSERT_EQ(Setup(feature, 0.99f, 0.01f, 0.30f), 0);
    const FaceDetectResult faces = MakeSceneFaces({MakeSceneFace(0.2f, -1, -1, 5), MakeSceneFace(0.1f, -1, -1, 7)});
    VQDetectCommonResultStruct out;
    ASSERT_EQ(RunFaces(feature, faces, &out), 0);
    ASSERT_EQ(out.items.size(), 2u);
    EXPECT_EQ(out.items[0].classifyName, "Male");
    EXPECT_EQ(out.items[0].index, 30);

    // A new network: frames 2 and 3 still answer with the first result, the
    // history holds two new results and one old one on frame 4, so only frame
    // 5 promotes.
    ASSERT_EQ(Setup(feature, 0.01f, 0.99f, 0.41f), 0);
    // Setting up again keeps the cache, otherwise frame 2 would answer "Female" and 41 at once.
    for (int frame = 2; frame <= 4; ++frame) {
        ASSERT_EQ(RunFaces(feature, faces, &out), 0);
        EXPECT_EQ(out.items[0].classifyName, "Male") << frame;
        EXPECT_EQ(out.items[0].index, 30) << frame;
        EXPECT_EQ(out.items[1].classifyType, "") << frame;
    }
    ASSERT_EQ(RunFaces(feature, faces, &out), 0);
    for (const VQDetectCommonItemParams& item : out.items) {
        EXPECT_EQ(item.classifyType, "High");
        EXPECT_EQ(item.classifyName, "Female");
        EXPECT_FLOAT_EQ(item.classifyConfidence, 0.99f);
        EXPECT_EQ(item.index, 41);
    }
    // Promoted faces need no network any more.
    feature.CleanupModelData();
    // Cleanup keeps the cache too. A feature without a network fails with -32 when a face needs
    // one, so the 0 shows that both answers come from the cache.
    ASSERT_EQ(RunFaces(feature, faces, &out), 0);
    EXPECT_EQ(out.items[1].classifyType, "High");

    // The purge drops trace ids below the frame's smallest; an empty list
    // drops nothing.
    const FaceDetectResult none;
    ASSERT_EQ(RunFaces(feature, none, &out), 0);
    EXPECT_TRUE(out.items.empty());
    // With the network gone, face 7 can be answered from its cached entry alone, so success also
    // shows that the empty list left it. The id 7 is now the smallest, which drops 5. The delete
    // returns the number of entries removed.
    ASSERT_EQ(RunFaces(feature, MakeSceneFaces({MakeSceneFace(0.1f, -1, -1, 7)}), &out), 0);
    EXPECT_EQ(feature.DeleteResultFromCache(5), 0);
    EXPECT_EQ(feature.DeleteResultFromCache(7), 1);
}

// The last three results decide. 0.97 is too low and 0.99 is enough, so the second result blocks
// promotion while it is in the window: results 0 to 2 and 1 to 3 contain it, 2 to 4 do not.
TEST_F(VQFaceStaticFeatureTest, PromotionNeedsThreeAgreeingConfidentResults) {
    VQFaceStaticFeature feature;
    VQDetectCommonItemParams result;
    result.classifyName = "Male";
    const float confidences[] = {0.99f, 0.97f, 0.99f, 0.99f, 0.99f};
    const bool promoted_after[] = {false, false, false, false, true};
    for (int i = 0; i < 5; ++i) {
        result.classifyConfidence = confidences[i];
        result.index = 30 + i;
        feature.AddResultToCache(3, result);
        VQDetectCommonItemParams* cached = nullptr;
        feature.GetResultFromCache(3, &cached);
        ASSERT_NE(cached, nullptr);
        EXPECT_EQ(VQFaceStaticFeature::IsHighPrecisionGender(cached), promoted_after[i]) << i;
    }
    VQDetectCommonItemParams* cached = nullptr;
    feature.GetResultFromCache(3, &cached);
    // All five ages would average 32, so 33 shows that 30 and 31 have left the history.
    EXPECT_EQ(cached->index, 33);  // mean of 32, 33, 34
    EXPECT_EQ(cached->history->classify_queue.size(), 3u);

    // A label outside the list never promotes.
    result.classifyName = "Unknown";
    result.classifyConfidence = 1.0f;
    for (int i = 0; i < 4; ++i) {
        feature.AddResultToCache(9, result);
    }
    feature.GetResultFromCache(9, &cached);
    EXPECT_FALSE(VQFaceStaticFeature::IsHighPrecisionGender(cached));
    // The pointer still refers to face 9 here; a miss has to overwrite it with null.
    feature.GetResultFromCache(11, &cached);
    EXPECT_EQ(cached, nullptr);

    EXPECT_EQ(AvgAge({}), 0.0f);
    EXPECT_EQ(feature.ClearCachedData(), 0);
    EXPECT_EQ(feature.DeleteResultFromCache(3), 0);
}

// The count says how many numbered keys are read, and the number of a key is its label's index. A
// refused count gives -22 and leaves the list as it was; zero is accepted and empties it.
TEST_F(VQFaceStaticFeatureTest, LabelCountFromConfig) {
    VQFaceStaticFeature feature;
    ASSERT_EQ(Setup(feature, 0.2f, 0.8f, 0.1f, "face_static_feature_num=2\n0=Adult\n1=Child\n"), 0);
    EXPECT_EQ(VQFaceStaticFeature::kFeatureNames, (std::vector<std::string>{"Adult", "Child"}));
    EXPECT_EQ(VQFaceStaticFeature::FindIndexOf("Child"), 1);
    VQDetectCommonResultStruct out;
    ASSERT_EQ(RunPoints(feature, &out), 0);
    EXPECT_EQ(out.items[0].classifyName, "Child");

    // 2000000000 fits a 32-bit int and is refused for its size. The last count exceeds even 64
    // bits, so the message must echo the configured text and not a converted number.
    for (const char* count : {"2000000000", "-3", "99999999999999999999"}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(Setup(feature, 0.2f, 0.8f, 0.1f, std::string("face_static_feature_num=") + count + "\n"), -22);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(std::string("[feature] face static feature num "
                                                                          "invalid: ") + count),
                  std::string::npos);
        EXPECT_EQ(VQFaceStaticFeature::kFeatureNames.size(), 2u) << count;
    }

    // No labels: the two-output network has more outputs than labels.
    ASSERT_EQ(Setup(feature, 0.2f, 0.8f, 0.1f, "face_static_feature_num=0\n"), 0);
    EXPECT_TRUE(VQFaceStaticFeature::kFeatureNames.empty());
    EXPECT_EQ(VQFaceStaticFeature::FindIndexOf("Male"), -1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunPoints(feature, &out), -401);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("differ from max_classify_count_ 0!"), std::string::npos);
}

TEST_F(VQFaceStaticFeatureTest, Failures) {
    VQFaceStaticFeature feature;
    VQDetectCommonResultStruct out;
    const FaceDetectResult faces = MakeSceneFaces({MakeSceneFace(0.2f, -1, -1)});
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunFaces(feature, faces, &out), -32);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[feature] face static feature Classify model init failed"),
              std::string::npos);
    // Missing inputs give -20 although this feature has no network, which would give -32:
    // arguments are checked first.
    EXPECT_EQ(feature.Forward({{kForwardInputKeyImage, &image_}}, {{kForwardOutputKeyDefault, &out}}, 0), -20);
    EXPECT_EQ(feature.Forward({{kForwardInputKeyFaceList, const_cast<FaceDetectResult*>(&faces)}},
                              {{kForwardOutputKeyDefault, &out}}, 0),
              -20);
    EXPECT_TRUE(feature.GetAllOutputDims().empty());

    // Landmarks that give no crop are an unusable face, not a network answer.
    VQFaceStaticFeature ready;
    ASSERT_EQ(Setup(ready, 0.9f, 0.1f, 0.3f), 0);
    float points[256][2];
    ASSERT_EQ(ready.AssembleFacePoints(&image_, &faces, points), 0);
    points[222][0] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ready.Forward({{kForwardInputKeyImage, &image_}, {"face_feature", points}},
                            {{kForwardOutputKeyDefault, &out}}, 0),
              -20);

    // A network without the age output.
    nimbo_test::ScratchDir dir;
    // The graph has the two scores but no second output. Setup still succeeds, so the missing
    // output is noticed when a face is run, as -401.
    nimbo_test::TestGraphInterpreter graph;
    graph.AddInput("input", {1, 4, 16, 16});
    nimbo_test::AddConstantOutput(graph, "input", "581", {1, 2, 1, 1}, {0.1f, 0.9f});
    graph.AddOutput("581");
    nimbo_test::WriteTinyNetwork(graph, dir, "score");
    dir.Write("config.ini", "proto_file=score.proto\nmodel_file=score.model\n");
    // The caller owns the returned object. A failed setup gives null instead, with the code in the
    // log since the pointer cannot carry it.
    std::unique_ptr<VQFaceStaticFeature> partial(CreateFaceStaticFeature(dir.Path(), "NAIVE"));
    ASSERT_TRUE(partial);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunFaces(*partial, faces, &out), -401);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[feature] face static feature forward failed"),
              std::string::npos);

    nimbo_test::ScratchDir empty;
    testing::internal::CaptureStderr();
    EXPECT_EQ(CreateFaceStaticFeature(empty.Path(), "NAIVE"), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[feature] model setup failed -2"), std::string::npos);
}

// Scaled by 200 / 1000, the box is 20 x 20 at (20, 20). It then grows by a tenth of its size on
// each side, 2 pixels, which gives 24 x 24 at (18, 18).
TEST_F(VQFaceStaticFeatureTest, FaceBoxGrownIntoImagePixels) {
    VQFaceStaticFeature feature;
    VQDetectCommonItemParams item;
    const FaceDetectResult faces = MakeSceneFaces({MakeSceneFace(0.01f, -1, -1)});  // 100 x 100 at 100 of 1000
    feature.ComputeFaceParams(&image_, &faces, &item);
    EXPECT_FLOAT_EQ(item.frame.x, 18.0f);
    EXPECT_FLOAT_EQ(item.frame.y, 18.0f);
    EXPECT_FLOAT_EQ(item.frame.w, 24.0f);
    EXPECT_FLOAT_EQ(item.frame.h, 24.0f);
}

}  // namespace
}  // namespace vqailib
