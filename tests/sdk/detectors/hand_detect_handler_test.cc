#include "sdk/detectors/hand_detect_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "sdk/detectors/gesture_pre_detect.h"
#include "sdk/detectors/hand_detecter.h"
#include "sdk/detectors/vq_hand_classify.h"
#include "sdk/framework/point_stablizer.h"
#include "sdk/framework/track_mat.h"

namespace vqailib {
namespace {

// Finds one hand at x = 40 (or fails with `code`); counts its calls.
class HandFakeDetect : public KRNLib {
public:
    int Forward(const cv::Mat&, std::vector<VQDetectCommonItemParams>* items, int) override {
        ++calls;
        if (code != 0) {
            return code;
        }
        items->emplace_back();
        items->back().frame = DetectItemBaseFrame{40.0f, 30.0f, 60.0f, 80.0f, 0.9f};
        return 0;
    }
    using KRNLib::Forward;
    int code = 0;
    int calls = 0;
};

// Sets each box's confidence; fails on the box at fail_x.
class HandFakeTrack : public TrackMat {
public:
    HandFakeTrack() : TrackMat(0.35f) {}
    int Forward(const cv::Mat&, VQDetectCommonItemParams* item) override {
        if (item->frame.x == fail_x) {
            return -212;
        }
        item->frame.confidence = confidence;
        return 0;
    }
    using TrackMat::Forward;
    float confidence = 0.9f;
    float fail_x = -1.0f;
};

// 23 points (i, 2i), offset by the box's x.
class HandFakeKeypoints : public KRNLib {
public:
    int Forward(const cv::Mat&, VQDetectCommonItemParams* item) override {
        for (int i = 0; i < 23; ++i) {
            item->point_x.push_back(item->frame.x + static_cast<float>(i));
            item->point_y.push_back(item->frame.y + static_cast<float>(2 * i));
        }
        return 0;
    }
    using KRNLib::Forward;
};

// Names every hand "FIST"; counts the misses it is told of.
class HandFakeClassify : public VQHandClassify {
public:
    HandFakeClassify() : VQHandClassify(16, HandDetecter::GestureLabels()) {}
    int Forward(const cv::Mat&, VQDetectCommonItemParams* item) override {
        item->index = 3;
        item->classifyName = "FIST";
        return 0;
    }
    using VQHandClassify::Forward;
    void ResetSmoothCachedValues() override { ++resets; }
    int resets = 0;
};

class HandHandlerUnderTest : public HandDetectHandler {
public:
    HandHandlerUnderTest() {
        detect_unit_ = std::make_unique<HandFakeDetect>();
        track_unit_ = std::make_unique<HandFakeTrack>();
        keypoint_unit_ = std::make_unique<HandFakeKeypoints>();
        classify_unit_ = std::make_unique<HandFakeClassify>();
    }
    HandFakeDetect& detect() { return static_cast<HandFakeDetect&>(*detect_unit_); }
    HandFakeTrack& track() { return static_cast<HandFakeTrack&>(*track_unit_); }
    HandFakeClassify& classify() { return static_cast<HandFakeClassify&>(*classify_unit_); }
    // A pre-detection unit without a network: it answers -510 when run.
    void AddIdlePreDetect() { predetect_unit_ = std::make_unique<GesturePreDetect>(); }
    using HandDetectHandler::keep_last_result_;
    using HandDetectHandler::track_ratio_;
};

const cv::Mat& HandHandlerFrame() {
    static const cv::Mat frame(240, 320, CV_8UC4, cv::Scalar::all(0));
    return frame;
}

TEST(HandDetectHandlerTest, SetupNeedsAModel) {
    HandDetectHandler handler;
    EXPECT_EQ(handler.SetupWithModelConfig(DetectHandlerConfig()), -1);
    DetectHandlerConfig missing;
    missing.predetect_model = "/nonexistent/predetect.corvmodel";
    missing.detect_model = "/nonexistent/detect.corvmodel";
    EXPECT_LT(handler.SetupWithModelConfig(missing), -1);
    EXPECT_FALSE(handler.ModelHadBeenLoaded());
    HandHandlerUnderTest fresh;
    EXPECT_EQ(fresh.track_ratio_, 0.35f);
}

TEST(HandDetectHandlerTest, TrackedHandsSkipDetection) {
    HandHandlerUnderTest handler;
    VQDetectCommonResultStruct result;
    ASSERT_EQ(handler.Forward(HandHandlerFrame(), &result, 14), 0);
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_EQ(result.items[0].pointsCount, 23);
    EXPECT_EQ(result.items[0].classifyName, "FIST");
    EXPECT_EQ(handler.detect().calls, 1);

    // Cached hands: neither the idle pre-detection nor the detector runs.
    handler.AddIdlePreDetect();
    result.items.clear();
    ASSERT_EQ(handler.Forward(HandHandlerFrame(), &result, 14), 0);
    EXPECT_EQ(result.items.size(), 1u);
    EXPECT_EQ(handler.detect().calls, 1);
    // The detect bit, or no cache, goes through the pre-detection.
    EXPECT_EQ(handler.Forward(HandHandlerFrame(), &result, 15), -510);
    handler.CleanupCachedResultData();
    EXPECT_EQ(handler.Forward(HandHandlerFrame(), &result, 14), -510);
    EXPECT_EQ(handler.detect().calls, 1);
}

TEST(HandDetectHandlerTest, LostHandsCountGestureMisses) {
    HandHandlerUnderTest handler;
    VQDetectCommonResultStruct result;
    handler.detect().code = -1;
    EXPECT_EQ(handler.Forward(HandHandlerFrame(), &result, 15), -1);
    EXPECT_EQ(handler.classify().resets, 1);
    EXPECT_TRUE(result.items.empty());

    // Confidence 0.4 after tracking: kept, but the smoothing is reset.
    handler.InstallPointStablizer(std::make_unique<PointStablizer>(4, 0.5f, 2));
    handler.detect().code = 0;
    handler.track().confidence = 0.4f;
    EXPECT_EQ(handler.Forward(HandHandlerFrame(), &result, 15), 0);
    EXPECT_EQ(result.items.size(), 1u);
    EXPECT_EQ(handler.classify().resets, 2);

    // A lost hand is dropped with the tracker's code.
    handler.track().fail_x = 40.0f;
    result.items.clear();
    EXPECT_EQ(handler.Forward(HandHandlerFrame(), &result, 15), -212);
    EXPECT_TRUE(result.items.empty());
    EXPECT_EQ(handler.classify().resets, 3);
}

TEST(HandDetectHandlerTest, LandmarkSmoothingIsOptIn) {
    HandHandlerUnderTest handler;
    VQDetectCommonResultStruct result;
    ASSERT_EQ(handler.Forward(HandHandlerFrame(), &result, 15), 0);
    ASSERT_EQ(result.items[0].point_x.size(), 23u);
    EXPECT_EQ(result.items[0].point_x[5], 45.0f);
    EXPECT_EQ(result.items[0].point_y[5], 40.0f);
    // With a delay of 2 frames the first outputs are still empty.
    handler.SetLandmarkSmoothStrength(2);
    ASSERT_EQ(handler.Forward(HandHandlerFrame(), &result, 15), 0);
    EXPECT_EQ(result.items[0].point_x[5], 0.0f);

    // A failed stage appends the trackers' outputs.
    std::vector<float> x;
    std::vector<float> y;
    handler.StablizeAllPointXAndY(&x, &y, -303);
    EXPECT_EQ(x.size(), 23u);
    EXPECT_EQ(y.size(), 23u);
    // Short lists are read and written only as far as they go.
    x.assign(3, 50.0f);
    y.assign(2, 60.0f);
    handler.StablizeAllPointXAndY(&x, &y, 0);
    EXPECT_EQ(x.size(), 3u);
    EXPECT_EQ(y.size(), 2u);
}

}  // namespace
}  // namespace vqailib
