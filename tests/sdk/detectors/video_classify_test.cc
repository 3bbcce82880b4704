/*
 * Follows the way from single frames to one label for a whole video. The label summary and the
 * histogram trimming are called directly on hand-made input; the fixture then sends a grey image
 * through Forward with networks whose answers are fixed, so that faces, flags and earlier frames
 * decide the outcome. Frame results and histogram counts build up in the VideoClassify object
 * until ClearCachedData, so the order of calls within a test matters.
 */
#include "sdk/detectors/video_classify.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "scene_feature_networks.h"
#include "sdk/detectors/face_detect_result.h"
#include "sdk/foundation/ai_keys.h"
#include "sdk/foundation/image_data.h"

namespace vqailib {
namespace {

using nimbo_test::MakeSceneFace;

// Frames whose first item carries (type, name).
std::vector<VQDetectCommonResultStruct> VideoFrames(const std::vector<std::pair<std::string, std::string>>& labels) {
    std::vector<VQDetectCommonResultStruct> frames(labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        frames[i].items.resize(1);
        frames[i].items[0].classifyType = labels[i].first;
        frames[i].items[0].classifyName = labels[i].second;
    }
    return frames;
}

TEST(VideoClassifySummaryTest, CategoriesByCountThenPriorityAndNamesInByteOrder) {
    // Expected texts join categories with "," and names with ", ".
    struct Case {
        std::vector<std::pair<std::string, std::string>> frames;
        const char* types;
        const char* names;
    };
    // In the first row 户外 leads with two frames, and 通用 is added at the end although no frame
    // carries it. In the second both have one frame, and 合影 wins the tie although it came later.
    // Repeated names appear once. Unlisted categories with equal counts keep their frame order, so
    // "unlisted" stays before "other". Names sort by their UTF-8 bytes: 山 starts with E5, 海 with
    // E6, 火 with E7.
    const Case cases[] = {
        {{{"户外", "海滩"}, {"人像加美食", "火锅"}, {"户外", "山"}}, "户外,人像加美食,通用", "山, 海滩, 火锅"},
        {{{"动物", "猫"}, {"合影", "合影"}}, "合影,动物,通用", "合影, 猫"},
        {{{"户外", "海滩"}, {"户外", "海滩"}, {"户外", "山"}}, "户外,通用", "山, 海滩"},
        {{{"", ""}, {"unlisted", "x"}, {"other", "y"}}, ",unlisted,other,通用", ", x, y"},
    };
    // One object serves all rows: the summary depends only on the frames passed in.
    VideoClassify video;
    for (const Case& c : cases) {
        VQVideoClassifyResult result;
        EXPECT_EQ(video.SummaryLabel(&result, VideoFrames(c.frames)), 0);
        EXPECT_EQ(result.typeText, c.types);
        EXPECT_EQ(result.nameText, c.names);
    }
}

TEST(VideoClassifySummaryTest, TrimmedIntensityRange) {
    struct Case {
        float percent;
        int total;
        int low;
        int high;
    };
    // 10000 counts at bin 128; a total above what the bins hold walks to
    // the far end and stops there.
    const Case cases[] = {{0.1f, 10000, 128, 128}, {0.0f, 10000, -1, 256}, {150.0f, 10000, 128, 128},
                          {100.0f, 20000, 255, 0}, {-5.0f, 10000, -1, 256}};
    // With all counts in one bin, both walks must stop at 128 or not at all. 150 percent of 10000
    // would be 15000, which the bins cannot reach, yet the result is 128, so the percentage is
    // capped at 100. A negative one acts like 0, and the limits stay outside the bins at -1 and
    // 256.
    cv::Mat histogram = cv::Mat::zeros(256, 1, CV_32F);
    histogram.at<float>(128) = 10000.0f;
    VideoClassify video;
    for (const Case& c : cases) {
        int low = 0;
        int high = 0;
        EXPECT_EQ(video.CalcHistoThreshold(histogram, c.percent, c.total, &low, &high), 0);
        EXPECT_EQ(low, c.low) << c.percent;
        EXPECT_EQ(high, c.high) << c.percent;
    }
    int low = 0;
    int high = 0;
    // An empty histogram gives the same reversed range as bins that hold too little, so low can be
    // greater than high.
    video.CalcHistoThreshold(cv::Mat(), 1.0f, 10000, &low, &high);
    EXPECT_EQ(low, 255);
    EXPECT_EQ(high, 0);
}

// A face detector that finds one face (trace ids 1, 2, ... after a clear).
class CountingVideoFaceDetector : public VideoFaceDetector {
public:
    int ProcessData(VQImageData*, FaceDetectResult* faces, int) override {
        // The face is appended, not assigned, and each call uses up a new trace id.
        faces->faces.push_back(MakeSceneFace(0.2f, -1, -1, ++next_trace_id));
        return 0;
    }
    int ClearCachedData() override {
        // The next face gets id 1 again, while the number of clears keeps growing for the test to
        // read.
        next_trace_id = 0;
        ++clears;
        return 0;
    }
    int next_trace_id = 0;
    int clears = 0;
};

// Gives each test a uniform image and networks with chosen answers. All the image's pixels are
// 128, so a correct histogram range starts and ends there.
class VideoClassifyTest : public ::testing::Test {
protected:
    VideoClassifyTest() : grey_(120, 160, CV_8UC4, cv::Scalar(128, 128, 128, 255)) {
        image_ = VQImageDataCreateFromMat(grey_, VQ_FORMAT_BGRA);
    }
    // Scene answering `scene`, static features answering (p0, p1, age).
    int Setup(VideoClassify& video, const std::string& scene, float p0, float p1, float age) {
        SDKModelConfig config;
        config.map["scene-dir"] = nimbo_test::WriteSceneModelDir(scene_dir_, scene, 0.9f);
        // The two models go to different folders because each writes its own config.ini.
        config.map["feature-dir"] = nimbo_test::WriteStaticFeatureModelDir(feature_dir_, "score", p0, p1, age);
        return video.SetupWithModel(config);
    }
    int Frame(VideoClassify& video, const VideoClassifyFeature* feature, VQVideoClassifyResult* result, int flags,
              VQImageData* image = nullptr) {
        std::map<std::string, void*> inputs = {{kForwardInputKeyImage, image ? image : &image_}};
        if (feature) {
            // The input map holds void pointers, so the const has to go. The faces behind the
            // feature are in fact written to: the end-to-end test finds age and gender filled in.
            inputs[kForwardInputKeyVideoClassifyFeature] = const_cast<VideoClassifyFeature*>(feature);
        }
        // The output key is arbitrary on purpose: the result is found without a fixed name.
        return video.Forward(inputs, {{"any key", result}}, flags);
    }

    nimbo_test::ScratchDir scene_dir_;
    nimbo_test::ScratchDir feature_dir_;
    // Declared before image_, so the pixels exist when the constructor wraps them and outlive the
    // wrapper.
    cv::Mat grey_;
    VQImageData image_;
};

TEST_F(VideoClassifyTest, FramesEndToEndOnTheArmDevice) {
    VideoClassify video;
    ASSERT_EQ(Setup(video, "海滩", 0.01f, 0.99f, 0.3f), 0);
    VideoClassifyFeature with_face;
    with_face.faces = std::make_shared<FaceDetectResult>();
    // Age and gender start at -1 so that the values found after the frame must come from the
    // network: output 0.3 becomes age 30, and the high second score becomes gender 0.
    with_face.faces->faces.push_back(MakeSceneFace(0.2f, -1, -1, 3));
    VQVideoClassifyResult result;
    ASSERT_EQ(Frame(video, &with_face, &result, 1), 0);
    EXPECT_EQ(with_face.faces->faces[0]->gender, 0);
    EXPECT_EQ(with_face.faces->faces[0]->age, 30);
    EXPECT_EQ(result.typeText, "女生");

    // detectFace 0 and no faces: the previous call's faces again.
    VideoClassifyFeature reuse;
    reuse.detectFace = 0;
    ASSERT_EQ(Frame(video, &reuse, &result, 1), 0);
    EXPECT_EQ(result.typeText, "女生");

    VideoClassifyFeature no_faces;
    // A list that is present but empty: without a face the scene label counts, and 海滩 belongs to
    // 户外.
    no_faces.faces = std::make_shared<FaceDetectResult>();
    ASSERT_EQ(Frame(video, &no_faces, &result, 3), 0);
    // With flags 3 the result covers all three frames: 女生 twice, then 户外 once, then the added 通用.
    EXPECT_EQ(result.typeText, "女生,户外,通用");
    EXPECT_EQ(result.nameText, "女生, 海滩");
    EXPECT_EQ(result.extraParams[kVideoClassifyOutputKeyHistoMin], "128");
    EXPECT_EQ(result.extraParams[kVideoClassifyOutputKeyHistoMax], "128");
    EXPECT_EQ(result.extraParams[kVideoClassifyOutputKeyEnableSmooth], "true");

    // A failing frame is not recorded and adds no histogram counts.
    const cv::Mat narrow(200, 19, CV_8UC4, cv::Scalar::all(0));
    // 19 pixels wide is refused with -410. The image is all zeros, so counting it would put
    // entries into bin 0, far from 128.
    VQImageData narrow_image = VQImageDataCreateFromMat(narrow, VQ_FORMAT_BGRA);
    EXPECT_EQ(Frame(video, nullptr, &result, 0, &narrow_image), -410);
    // The three good frames from above.
    EXPECT_EQ(video.FrameResults().size(), 3u);
    ASSERT_EQ(video.GetResult(&result), 0);
    EXPECT_EQ(result.extraParams[kVideoClassifyOutputKeyHistoMin], "128");

    EXPECT_EQ(video.ClearCachedData(), 0);
    testing::internal::CaptureStderr();
    // Clearing removes the recorded frames, so a summary now fails instead of repeating the old
    // one.
    EXPECT_EQ(video.GetResult(&result), -20);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no data processed yet, do nothing."), std::string::npos);
    // Supplied-face frames without faces never raise the trace id.
    ASSERT_EQ(Frame(video, &no_faces, &result, 2), 0);
    EXPECT_EQ(result.extraParams[kVideoClassifyOutputKeyEnableSmooth], "false");
}

TEST_F(VideoClassifyTest, MaleLabelAndDetectedFaces) {
    VideoClassify video;
    ASSERT_EQ(Setup(video, "山", 0.99f, 0.01f, 0.07f), 0);
    // No face detector: detection due gives -30.
    EXPECT_EQ(Frame(video, nullptr, nullptr, 0), -30);
    auto detector = std::make_shared<CountingVideoFaceDetector>();
    video.SetFaceDetector(detector);
    VQVideoClassifyResult result;
    ASSERT_EQ(Frame(video, nullptr, &result, 1), 0);
    EXPECT_EQ(result.typeText, "男生");
    ASSERT_EQ(Frame(video, nullptr, &result, 3), 0);
    EXPECT_EQ(detector->clears, 2);
    // Both frames count as 男生; the scene label 山 does not show, because a face was found in each.
    EXPECT_EQ(result.typeText, "男生,通用");
    EXPECT_EQ(result.extraParams[kVideoClassifyOutputKeyEnableSmooth], "true");
}

TEST_F(VideoClassifyTest, SetupAndInputFailures) {
    VideoClassify video;
    SDKModelConfig config;
    EXPECT_EQ(video.SetupWithModel(config), -10);
    nimbo_test::ScratchDir empty;
    config.map["scene-dir"] = empty.Path();
    testing::internal::CaptureStderr();
    EXPECT_EQ(video.SetupWithModel(config), -33);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[scene] create scene failed!"), std::string::npos);
    // Each step repairs the folder that failed before it, so the next -33 comes from the folder
    // after it.
    config.map["scene-dir"] = nimbo_test::WriteSceneModelDir(scene_dir_, "山", 0.9f);
    config.map["feature-dir"] = empty.Path();
    EXPECT_EQ(video.SetupWithModel(config), -33);
    // Taken out so that its empty folder cannot be the cause of the next failure.
    config.map.erase("feature-dir");
    config.map["face-dir"] = empty.Path();
    EXPECT_EQ(video.SetupWithModel(config), -33);

    VQVideoClassifyResult result;
    EXPECT_EQ(video.Forward({}, {{"output", &result}}, 1), -22);
    EXPECT_EQ(video.Forward({{kForwardInputKeyImage, &image_}}, {}, 2), -20);
    EXPECT_EQ(video.ForwardFaceInfo(&image_, nullptr), -30);
    // With both arguments null the image is checked first: -22, not the -30 for missing faces.
    EXPECT_EQ(video.ForwardFaceInfo(nullptr, nullptr), -22);
    EXPECT_EQ(video.CleanupModelData(), 0);
}

}  // namespace
}  // namespace vqailib
