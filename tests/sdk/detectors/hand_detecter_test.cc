/*
 * Tests the public hand detector from configuration to results: how it resolves model paths, which
 * inputs it refuses, how it turns items back to the caller's orientation, and a full run on tiny
 * generated networks. Orientation is tested with a fake handler that reports a fixed box, so the
 * expected coordinates can be worked out by hand. The full run compares two devices over two
 * successive frames, then sets one detector up again with other models. Order matters in several
 * tests, because cleaning up or repeating a setup changes what later calls return.
 */
#include "sdk/detectors/hand_detecter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <opencv2/core.hpp>

#include "sdk/detectors/hand_detect_handler.h"
#include "sdk/foundation/detect_common_result.h"
#include "sdk/foundation/image_data.h"
#include "support/hand_networks.h"
#include "support/scratch_dir.h"

namespace vqailib {
namespace {

// Finds a hand at (10, 20, 30, 40) and, with two_hands, another at x = 100
// that the tracker loses.
class HandDetecterFakeHandler : public HandDetectHandler {
public:
    // The flag changes just the return code, 0 or -212; one item is written in both cases.
    explicit HandDetecterFakeHandler(bool two_hands) : two_hands_(two_hands) {}
    int Forward(const cv::Mat& frame, VQDetectCommonResultStruct* result, VQDetectCommonForwardOption) override {
        // The frame size goes into the result along with the box, since a box can be turned within
        // its image only when the image's size is known.
        result->image_width = static_cast<float>(frame.cols);
        result->image_height = static_cast<float>(frame.rows);
        result->items.assign(1, VQDetectCommonItemParams());
        result->items[0].frame = {10, 20, 30, 40, 1};
        return two_hands_ ? -212 : 0;
    }

private:
    bool two_hands_;
};

class HandDetecterUnderTest : public HandDetecter {
public:
    using HandDetecter::HandDetecter;
    // Replaces the handler the detector built for itself, so ProcessData runs its own checks and
    // rotation around a known box.
    void UseFakeHandler(bool lost) { handler_ = std::make_shared<HandDetecterFakeHandler>(lost); }
};

TEST(HandDetecterTest, ResolvesModelPaths) {
    nimbo_test::ScratchDir dir;
    HandDetecter detector;
    SDKModelConfig config;
    config.map["root-path"] = dir.Path();
    // No config.ini: every default in the root, no pre-detection.
    DetectHandlerConfig resolved = detector.BuildHandlerConfig(config);
    // The root is put in front of a default file name when neither a key nor config.ini names the
    // file.
    EXPECT_EQ(resolved.detect_proto, dir.Path() + "/detect.corvproto.kzt");
    EXPECT_EQ(resolved.track_model, dir.Path() + "/track.corvmodel");
    EXPECT_EQ(resolved.keypoint_proto, dir.Path() + "/keypoint.corvproto.kzt");
    EXPECT_EQ(resolved.classify_model, dir.Path() + "/classify.corvmodel");
    EXPECT_EQ(resolved.predetect_model, "");
    EXPECT_EQ(resolved.labels.size(), 16u);
    EXPECT_EQ(resolved.labels[13], "");
    EXPECT_TRUE(resolved.keep_last_result);
    EXPECT_EQ(resolved.device, "");

    // config.ini names files in the root; an explicit key wins unchanged.
    dir.Write("config.ini", "detect_model_file=d.bin\npredetect_model_file=p.bin\n");
    // The second build sees the config.ini written after the first one, so the file is read again
    // per call. This path is outside the root and must come back without the root in front.
    config.map["tracking_model_file"] = "/elsewhere/t.bin";
    resolved = detector.BuildHandlerConfig(config);
    EXPECT_EQ(resolved.detect_model, dir.Path() + "/d.bin");
    EXPECT_EQ(resolved.predetect_model, dir.Path() + "/p.bin");
    EXPECT_EQ(resolved.track_model, "/elsewhere/t.bin");

    // No root and no keys: nothing to build.
    EXPECT_EQ(detector.SetupWithModel(SDKModelConfig()), -1);
}

TEST(HandDetecterTest, RefusesWhatItCannotRead) {
    HandDetecter detector;
    VQDetectCommonResultStruct result;
    cv::Mat pixels(8, 8, CV_8UC4, cv::Scalar::all(0));
    VQImageData image = VQImageDataCreateFromMat(pixels, VQ_FORMAT_BGRA);
    testing::internal::CaptureStderr();
    // The result is stored under "other", and a missing "output" counts the same as a null result:
    // -20.
    EXPECT_EQ(detector.Forward({{"input", &image}}, {{"other", &result}}, 0), -20);
    EXPECT_EQ(detector.ProcessData(pixels, nullptr, 14), -20);
    EXPECT_EQ(detector.ProcessData(cv::Mat(8, 8, CV_8UC3), &result, 14), -21);
    // Four channels are not enough: 16-bit depth is refused with the same -21 as three 8-bit
    // channels.
    EXPECT_EQ(detector.ProcessData(cv::Mat(8, 8, CV_16UC4), &result, 14), -21);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[hand] result must not null"), std::string::npos);
    EXPECT_NE(log.find("[hand] input image format type not support!"), std::string::npos);
    EXPECT_EQ(detector.Forward({}, {{"output", &result}}, 0), -20);
    // A key that is present with a null image gives the same code as a missing key.
    EXPECT_EQ(detector.Forward({{"input", nullptr}}, {{"output", &result}}, 0), -20);
    EXPECT_EQ(detector.GetInfoWithType(kAIInputParamsForwardOutput).at("output"), "VQDetectCommonResultStruct");

    // A readable image reaches the handler (which has no units yet).
    image.orientation = VQ_ORIENTATION_270;
    // Forward copies the image's orientation into the result. That is how ProcessData, which takes
    // a bare cv::Mat, learns which way to turn the items back.
    EXPECT_EQ(detector.Forward({{"input", &image}}, {{"output", &result}}, 0), 0);
    EXPECT_EQ(result.orientation, VQ_ORIENTATION_270);

    EXPECT_EQ(detector.CleanupModelData(), 0);
    // After the cleanup both setup and processing answer -20, so a cleaned-up detector cannot be
    // set up again. Clearing the cache still succeeds.
    EXPECT_EQ(detector.SetupWithModel(SDKModelConfig()), -20);
    EXPECT_EQ(detector.ProcessData(pixels, &result, 14), -20);
    EXPECT_EQ(detector.ClearCachedData(), 0);
}

TEST(HandDetecterTest, TurnsItemsBackToTheCallersOrientation) {
    const cv::Mat frame(480, 640, CV_8UC4, cv::Scalar::all(0));
    // Half a turn equals its own reverse, so the 270 case is the one that would show a turn made
    // in the wrong direction.
    for (const DeviceOrientation o : {VQ_ORIENTATION_UP, VQ_ORIENTATION_270, VQ_ORIENTATION_180}) {
        for (const bool lost : {false, true}) {
            HandDetecterUnderTest detector;
            detector.UseFakeHandler(lost);
            VQDetectCommonResultStruct result;
            result.orientation = o;
            // With -212 the code is passed on and the items are still turned: an error from the
            // handler must not skip the rotation.
            EXPECT_EQ(detector.ProcessData(frame, &result, 14), lost ? -212 : 0);
            VQDetectCommonResultStruct expected;
            expected.image_width = 640;
            expected.image_height = 480;
            expected.items.assign(1, VQDetectCommonItemParams());
            expected.items[0].frame = {10, 20, 30, 40, 1};
            if (o != VQ_ORIENTATION_UP) {
                // The expected box comes from the library's own rotation, so this loop checks
                // which turn is chosen; the fixed numbers after it check the arithmetic.
                DetectCommonResultApplyRotation(&expected, ComputeReverseOrientation(o));
            }
            ASSERT_EQ(result.items.size(), 1u);
            EXPECT_EQ(result.items[0].frame.x, expected.items[0].frame.x) << o << lost;
            EXPECT_EQ(result.items[0].frame.y, expected.items[0].frame.y) << o << lost;
        }
    }
    // Half a turn is its own reverse.
    HandDetecterUnderTest detector;
    detector.UseFakeHandler(false);
    VQDetectCommonResultStruct result;
    result.orientation = VQ_ORIENTATION_180;
    ASSERT_EQ(detector.ProcessData(frame, &result, 14), 0);
    // Half a turn maps x to 640 - 10 - 30 = 600 and y to 480 - 20 - 40 = 420.
    EXPECT_EQ(result.items[0].frame.x, 600.0f);
    EXPECT_EQ(result.items[0].frame.y, 420.0f);
}

// Runs two frames; the items of each.
std::vector<VQDetectCommonResultStruct> RunTwoHandFrames(HandDetecter& detector) {
    // Both frames go through the same detector with option 14, whose detect bit is clear. The
    // first has no cached hand and must detect; the second can track the hand kept from the first.
    const cv::Mat frame(480, 640, CV_8UC4, cv::Scalar(40, 80, 120, 255));
    std::vector<VQDetectCommonResultStruct> frames(2);
    for (VQDetectCommonResultStruct& result : frames) {
        // EXPECT rather than ASSERT: a fatal gtest assertion returns without a value, which a
        // function returning a vector cannot do.
        EXPECT_EQ(detector.ProcessData(frame, &result, 14), 0);
    }
    return frames;
}

TEST(HandDetecterTest, TinyNetworksEndToEnd) {
    nimbo_test::ScratchDir dir;
    nimbo_test::WriteHandModelDir(dir, true);
    SDKModelConfig config;
    config.map["root-path"] = dir.Path();
    // Naming a device fixes the backend for one detector; the other is built without a device and
    // takes the default.
    SDKDeviceConfig naive{"NAIVE", {}};
    HandDetecter on_naive(&naive);
    ASSERT_EQ(on_naive.SetupWithModel(config), 0);
    HandDetecter on_default;
    ASSERT_EQ(on_default.SetupWithModel(config), 0);

    const auto naive_frames = RunTwoHandFrames(on_naive);
    const auto default_frames = RunTwoHandFrames(on_default);
    for (size_t f = 0; f < 2; ++f) {
        // Fatal, because items[0] is read just below; the streamed index tells the detecting frame
        // from the tracking one.
        ASSERT_EQ(naive_frames[f].items.size(), 1u) << f;
        ASSERT_EQ(default_frames[f].items.size(), 1u) << f;
        const VQDetectCommonItemParams& a = naive_frames[f].items[0];
        const VQDetectCommonItemParams& b = default_frames[f].items[0];
        // 21 heat-map points plus two corners of the box.
        EXPECT_EQ(a.pointsCount, 23);
        EXPECT_EQ(a.classifyName, "FIST");
        // Backends may round floats differently, so coordinates are compared within 1e-4 and not
        // for equality.
        EXPECT_NEAR(a.frame.x, b.frame.x, 1e-4);
        EXPECT_NEAR(a.frame.y, b.frame.y, 1e-4);
        EXPECT_NEAR(a.frame.w, b.frame.w, 1e-4);
        ASSERT_EQ(a.point_x.size(), b.point_x.size());
        for (size_t i = 0; i < a.point_x.size(); ++i) {
            EXPECT_NEAR(a.point_x[i], b.point_x[i], 1e-4);
            EXPECT_NEAR(a.point_y[i], b.point_y[i], 1e-4);
        }
    }
    // Set up again without pre-detection: nothing new, every unit gone.
    nimbo_test::ScratchDir plain;
    nimbo_test::WriteHandModelDir(plain, false);
    config.map["root-path"] = plain.Path();
    EXPECT_EQ(on_default.SetupWithModel(config), -1);
    VQDetectCommonResultStruct result;
    // With no units left, processing is not an error: it returns 0 and finds nothing.
    EXPECT_EQ(on_default.ProcessData(cv::Mat(480, 640, CV_8UC4, cv::Scalar::all(0)), &result, 14), 0);
    EXPECT_TRUE(result.items.empty());
    // The config that gave -1 above now builds, because the old units are gone. Changing models on
    // a live detector thus takes two calls.
    EXPECT_EQ(on_default.SetupWithModel(config), 0);
}

}  // namespace
}  // namespace vqailib
