/*
 * Checks the scene detector in two layers. Label tables and face rules run without a model;
 * Forward and ProcessData run on a small network written to a scratch directory, which answers one
 * fixed label. Faces are looked at first: if they decide the category, the classifier's answer is
 * not needed, otherwise its label is mapped to a group, or to a portrait type when a face is
 * present. Forward needs a loaded model, and after CleanupModelData it returns -30.
 */
#include "sdk/detectors/detect_scene.h"

#include <gtest/gtest.h>

#include <set>
#include <opencv2/core.hpp>

#include "scene_feature_networks.h"
#include "sdk/detectors/detect_classify_provider.h"
#include "sdk/detectors/scene_labels.h"
#include "sdk/foundation/ai_keys.h"
#include "sdk/foundation/detect_common_item_params.h"
#include "sdk/foundation/detect_common_result.h"
#include "sdk/foundation/image_data.h"

namespace vqailib {
namespace {

using nimbo_test::MakeSceneFace;
using nimbo_test::MakeSceneFaces;

TEST(SceneLabelsTest, EveryLabelInExactlyOneGroup) {
    const std::vector<std::string>& labels = SceneLabelsDefault();
    ASSERT_EQ(labels.size(), 246u);
    EXPECT_EQ(labels.front(), "T恤");
    EXPECT_EQ(labels[121], "海滩");
    EXPECT_EQ(labels.back(), "龙虾");
    const std::vector<std::pair<std::string, size_t>> expected = {
        {"动物", 46}, {"静物", 54}, {"建筑", 8},  {"户外", 34}, {"饮品", 5},  {"其他", 18}, {"甜点", 14}, {"餐厅", 2},
        {"植物", 15}, {"室内", 17}, {"西餐", 4}, {"菜肴", 10}, {"运动", 11}, {"夜景", 3}, {"通用", 5}};
    const std::vector<SceneGroup>& groups = SceneGroups();
    ASSERT_EQ(groups.size(), expected.size());
    // A multiset keeps repeats; in a plain set a label listed twice would collapse into one.
    std::multiset<std::string> grouped;
    for (size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].name, expected[i].first);
        EXPECT_EQ(groups[i].labels.size(), expected[i].second) << groups[i].name;
        for (const std::string& label : groups[i].labels) {
            grouped.insert(label);
            EXPECT_EQ(SceneGroupOf(label), groups[i].name);
        }
    }
    EXPECT_EQ(grouped, std::multiset<std::string>(labels.begin(), labels.end()));
    EXPECT_EQ(SceneGroupOf(""), "");
}

TEST(DetectSceneFaceRulesTest, CategoriesFromFaces) {
    struct Case {
        std::vector<float> ratios;
        int age;
        int gender;
        int code;
        const char* category;
        int counted;
    };
    // Two faces of 0.006 are both counted and make a group photo; of 0.004 and 0.009 only the
    // second counts, and one face that small decides nothing (-22). At 0.2 a single face is
    // enough: age 4 gives a child even with gender 1, otherwise gender 1 or 0 gives male or
    // female, and -1 a plain portrait. A face of 0.03 is counted but still too small, and an empty
    // list is -20.
    const Case cases[] = {
        {{0.006f, 0.006f}, -1, -1, 0, "合影", 2},  {{0.004f, 0.009f}, -1, -1, -22, "", 1},
        {{0.2f}, 4, 1, 0, "儿童", 1},              {{0.2f}, -1, 1, 0, "男生", 1},
        {{0.2f}, 30, -1, 0, "人像", 1},            {{0.2f}, 30, 0, 0, "女生", 1},
        {{0.0f, 0.03f}, -1, 1, -22, "", 1},        {{}, -1, -1, -20, "", 0},
    };
    DetectScene scene;
    for (const Case& c : cases) {
        std::vector<std::shared_ptr<FaceDetectorFeature>> list;
        for (float r : c.ratios) {
            list.push_back(MakeSceneFace(r, c.age, c.gender));
        }
        const FaceDetectResult faces = MakeSceneFaces(list);
        VQDetectCommonItemParams item;
        DetectSceneInternalParams stats;
        EXPECT_EQ(scene.ProcessFeature(nullptr, &faces, &item, &stats), c.code) << c.category;
        EXPECT_EQ(item.classifyName, c.category);
        EXPECT_EQ(item.classifyType, c.category);
        EXPECT_EQ(item.index, -1);
        EXPECT_EQ(stats.counted_faces, c.counted) << c.category;
    }
    // A null entry and a face without size count as ratio 0.
    FaceDetectResult faces = MakeSceneFaces({nullptr, MakeSceneFace(0.0f, 4, 1), MakeSceneFace(0.2f, -1, 0)});
    VQDetectCommonItemParams item;
    DetectSceneInternalParams stats;
    EXPECT_EQ(scene.ProcessFeature(nullptr, &faces, &item, &stats), 0);
    EXPECT_EQ(item.classifyName, "女生");
    EXPECT_EQ(stats.counted_faces, 1);
    EXPECT_EQ(scene.ProcessFeature(nullptr, nullptr, &item, &stats), -20);
}

class DetectSceneTest : public ::testing::Test {
protected:
    // A scene detector on "NAIVE" whose network always answers `label`.
    std::unique_ptr<DetectScene> Make(const std::string& label, float score) {
        const std::string root = nimbo_test::WriteSceneModelDir(dir_, label, score);
        // The factory returns a raw pointer that the caller owns, or null on failure, so tests
        // check it before use.
        return std::unique_ptr<DetectScene>(CreateSceneDetecter(root, "NAIVE"));
    }
    // The classification of a grey width x height frame.
    int Run(DetectScene& scene, const FaceDetectResult* faces, VQDetectCommonResultStruct* result, int width = 64,
            int height = 48) {
        frame_ = cv::Mat(height, width, CV_8UC4, cv::Scalar::all(90));
        VQImageData image = VQImageDataCreateFromMat(frame_, VQ_FORMAT_BGRA);
        std::map<std::string, void*> inputs = {{kForwardInputKeyImage, &image}};
        if (faces) {
            // The input map holds plain void pointers, hence the cast. Without faces the key is
            // left out instead of being set to null.
            inputs[kForwardInputKeyFaceList] = const_cast<FaceDetectResult*>(faces);
        }
        return scene.Forward(inputs, {{kForwardOutputKeyDefault, result}}, 0);
    }

    nimbo_test::ScratchDir dir_;
    cv::Mat frame_;
};

TEST_F(DetectSceneTest, ClassifiesWithGroupsAndPortraitTypes) {
    struct Case {
        const char* label;
        float ratio;  // one face of this ratio, none when 0
        const char* type;
    };
    // A face of 0.03 is too small to decide alone, so the classifier still runs and the face only
    // changes the type: a cat with it is portrait plus scenery, without it the cat's own group.
    const Case cases[] = {
        {"海滩", 0.0f, "户外"},         {"火锅", 0.03f, "人像加美食"}, {"咖啡", 0.03f, "人像加美食"},
        {"篮球", 0.03f, "人像加运动"}, {"猫", 0.03f, "人像加风光"},   {"猫", 0.0f, "动物"},
    };
    for (const Case& c : cases) {
        // The answer is fixed when the model files are written, so each case needs its own
        // directory and detector.
        nimbo_test::ScratchDir dir;
        auto scene = std::unique_ptr<DetectScene>(
            CreateSceneDetecter(nimbo_test::WriteSceneModelDir(dir, c.label, 0.9f), "NAIVE"));
        ASSERT_TRUE(scene);
        const FaceDetectResult faces = MakeSceneFaces({MakeSceneFace(c.ratio, -1, -1)});
        VQDetectCommonResultStruct result;
        ASSERT_EQ(Run(*scene, c.ratio > 0 ? &faces : nullptr, &result), 0) << c.label;
        ASSERT_EQ(result.items.size(), 1u);
        const VQDetectCommonItemParams& item = result.items[0];
        EXPECT_EQ(item.classifyName, c.label);
        EXPECT_EQ(item.classifyType, c.type) << c.label;
        EXPECT_NEAR(item.classifyConfidence, 0.9f, 1e-6);
        EXPECT_EQ(SceneLabelsDefault()[static_cast<size_t>(item.index)], c.label);
        EXPECT_EQ(item.frame.w, 64.0f);
        EXPECT_EQ(item.frame.h, 48.0f);
    }
}

TEST_F(DetectSceneTest, LowScoresGroupPhotosAndFailures) {
    // 0.4 is too low for the label to be accepted, where 0.9 was enough; the call still succeeds
    // with index -1.
    auto scene = Make("海滩", 0.4f);
    ASSERT_TRUE(scene);
    VQDetectCommonResultStruct result;
    ASSERT_EQ(Run(*scene, nullptr, &result), 0);
    EXPECT_EQ(result.items[0].index, -1);
    EXPECT_EQ(result.items[0].classifyName, "");
    EXPECT_EQ(result.items[0].classifyType, "");
    const FaceDetectResult one = MakeSceneFaces({MakeSceneFace(0.03f, -1, -1)});
    ASSERT_EQ(Run(*scene, &one, &result), 0);
    EXPECT_EQ(result.items[0].classifyType, "人像加风光");

    // Faces decide without the classifier, so even a too small frame passes.
    const FaceDetectResult group = MakeSceneFaces({MakeSceneFace(0.006f, -1, -1), MakeSceneFace(0.006f, -1, -1)});
    ASSERT_EQ(Run(*scene, &group, &result, 19, 200), 0);
    EXPECT_EQ(result.items[0].classifyType, "合影");
    EXPECT_EQ(Run(*scene, nullptr, &result, 19, 200), -410);

    DetectClassifyProvider provider;
    const cv::Mat frame(48, 64, CV_8UC4, cv::Scalar::all(90));
    VQImageData image = VQImageDataCreateFromMat(frame, VQ_FORMAT_BGRA);
    EXPECT_EQ(scene->ProcessData(&image, &one, &provider, 0), 0);
    EXPECT_EQ(provider.classifyType, "人像加风光");
    EXPECT_EQ(scene->ProcessData(nullptr, &one, &provider, 0), -20);
    EXPECT_EQ(scene->Forward({{kForwardInputKeyImage, &image}}, {}, 0), -20);
    EXPECT_FALSE(scene->GetAllOutputDims().empty());

    // From here on order matters: the model is gone, so Forward gives -30, yet clearing the cache
    // still succeeds.
    EXPECT_EQ(scene->CleanupModelData(), 0);
    EXPECT_EQ(Run(*scene, nullptr, &result), -30);
    EXPECT_EQ(scene->ClearCachedData(), 0);
    EXPECT_TRUE(scene->GetAllOutputDims().empty());
}

TEST_F(DetectSceneTest, SetupFailures) {
    SDKDeviceConfig metal{"METAL", {}};
    DetectScene scene(&metal);
    SDKModelConfig config;
    // The directory gets its model files, so the -30 comes from the device and not from a missing
    // model.
    config.map["root-path"] = nimbo_test::WriteSceneModelDir(dir_, "山", 0.9f);
    // Google Test allows one stderr capture at a time, so each is read back before the next
    // begins.
    testing::internal::CaptureStderr();
    EXPECT_EQ(scene.SetupWithModel(config), -30);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[ERROR] METAL not implemented!"), std::string::npos);

    nimbo_test::ScratchDir empty;
    testing::internal::CaptureStderr();
    // The factory only returns null; the setup code -23 is visible in the log alone.
    EXPECT_EQ(CreateSceneDetecter(empty.Path(), "NAIVE"), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[scene] model setup failed -23"), std::string::npos);
}

}  // namespace
}  // namespace vqailib
