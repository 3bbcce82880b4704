/*
 * Covers the hand detector from its setup dictionary to the result objects. Setup names are turned
 * into a map of model files, then frames go in as an image or a matrix and come back as an
 * optional list of hands. Finding no hand counts as a failure, so the list is disengaged and the
 * error is filled. Clearing the cache keeps the setup, so tracking can go on without a new one.
 */
#include "sdk/api/vqai_hand_detector.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "platform/foundation/ns_error.h"
#include "platform/uikit/ui_image.h"
#include "sdk/api/vqai_common_detect_result_obj.h"
#include "sdk/detectors/hand_detecter.h"
#include "support/hand_networks.h"
#include "support/scratch_dir.h"

namespace {

using HandConfigMap = std::map<std::string, std::string>;

TEST(VQAIHandDetectorTest, SetupDictionaryToModelConfig) {
    // The root is passed on unchanged, while one stage name gives two files: det becomes
    // det.corvproto.kzt and det.corvmodel.
    const nlohmann::json params = {{"root", "/models/hand"}, {"detector", "det"}};
    EXPECT_EQ(VQAIHandDetector::ModelConfigWithParams(params).map,
              (HandConfigMap{{"root-path", "/models/hand"},
                             {"detect_proto_file", "det.corvproto.kzt"},
                             {"detect_model_file", "det.corvmodel"}}));
    // An empty name turns the stage off; a value that is not a string adds
    // nothing.
    const nlohmann::json off = {{"track", ""}, {"alignment", "kp"}, {"classify", 3}, {"predetect", "pre"}};
    EXPECT_EQ(VQAIHandDetector::ModelConfigWithParams(off).map,
              (HandConfigMap{{"tracking_proto_file", ""},
                             {"tracking_model_file", ""},
                             {"keypoints_proto_file", "kp.corvproto.kzt"},
                             {"keypoints_model_file", "kp.corvmodel"},
                             {"predetect_proto_file", "pre.corvproto.kzt"},
                             {"predetect_model_file", "pre.corvmodel"}}));
    EXPECT_TRUE(VQAIHandDetector::ModelConfigWithParams(nlohmann::json::array()).map.empty());
}

TEST(VQAIHandDetectorTest, FailuresComeBackAsErrors) {
    VQAIHandDetector detector;
    std::shared_ptr<NSError> error;
    // Null and empty input is reported even though the detector has not been set up.
    EXPECT_FALSE(detector.trackVideoImage(nullptr, &error).has_value());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "VQNullParamsOrSetupFailed");
    EXPECT_EQ(error->code(), 1);
    const cv::Mat empty;
    EXPECT_FALSE(detector.trackMat(&empty, &error).has_value());
    EXPECT_EQ(error->code(), 2);
    EXPECT_FALSE(detector.trackMat(nullptr, nullptr).has_value());
    // Not BGRA, or no hand (too thin to detect in): code 3.
    nimbo_test::ScratchDir dir;
    nimbo_test::WriteHandModelDir(dir, false);
    ASSERT_EQ(detector.setupWithParams({{"root", dir.Path()}}), 0);
    const cv::Mat bgr(48, 64, CV_8UC3, cv::Scalar::all(0));
    EXPECT_FALSE(detector.trackMat(&bgr, &error).has_value());
    EXPECT_EQ(error->domain(), "VQDetectorForwardFailed");
    EXPECT_EQ(error->code(), 3);
    // Four channels rule out the format as the cause, so one row of 300 pixels fails for its
    // shape.
    const cv::Mat thin(1, 300, CV_8UC4, cv::Scalar::all(0));
    // Clearing the old error proves that the next call writes its own; the code would be 3 either
    // way.
    error.reset();
    EXPECT_FALSE(detector.trackMat(&thin, &error).has_value());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 3);
}

TEST(VQAIHandDetectorTest, HandsBecomeResultObjects) {
    nimbo_test::ScratchDir dir;
    nimbo_test::WriteHandModelDir(dir, true);
    VQAIHandDetector detector;
    ASSERT_EQ(detector.setupWithParams({{"root", dir.Path()}}), 0);
    const UIImage image(cv::Mat(480, 640, CV_8UC4, cv::Scalar(120, 80, 40, 255)));
    std::shared_ptr<NSError> error;
    // The second pass runs on a detector that has already seen a hand and must give the same
    // answer as the first.
    for (int frame = 0; frame < 2; ++frame) {
        const VQAIHandDetector::Results hands = detector.trackVideoImage(&image, &error);
        ASSERT_TRUE(hands.has_value()) << frame;
        ASSERT_EQ(hands->size(), 1u);
        const VQAICommonDetectResultObj& hand = *hands->front();
        EXPECT_EQ(hand.image_width(), 640.0f);
        EXPECT_EQ(hand.image_height(), 480.0f);
        EXPECT_EQ(hand.getFeatureCount(), 23u);
        EXPECT_EQ(hand.classify(), 3);
        // Valid because the detector has put the 640 x 480 image size on the object; the points
        // alone are not enough.
        EXPECT_TRUE(hand.isValid());
    }
    EXPECT_FALSE(error);
    detector.cleanupCacheDetectResult();
    EXPECT_TRUE(detector.trackVideoImage(&image, &error).has_value());

    // A detector made elsewhere (here on the portable CPU) is taken over.
    vqailib::SDKDeviceConfig naive{"NAIVE", {}};
    // naive is passed by address and, being declared first, outlives on_naive.
    VQAIHandDetector on_naive(std::make_unique<vqailib::HandDetecter>(&naive));
    ASSERT_EQ(on_naive.setupWithParams({{"root", dir.Path()}, {"predetect", ""}}), 0);
    const auto hands = on_naive.trackVideoImage(&image, &error);
    ASSERT_TRUE(hands.has_value());
    EXPECT_EQ(hands->size(), 1u);
}

}  // namespace
