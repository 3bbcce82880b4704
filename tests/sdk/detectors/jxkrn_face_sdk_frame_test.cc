/*
 * Drives the face SDK one frame at a time on fake libraries and a scripted detector, so that its
 * effect on detection, tracking and trace ids can be counted exactly. A fixture owns the fakes,
 * the script and the SDK; a test sets parameters, feeds frames, then reads the result, the
 * script's call count or what the fakes recorded. Detection can outlast the frame that started it,
 * so tests either switch on synchronous detection or order the work with WaitForCalls, Release and
 * ClearCachedData.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <opencv2/core.hpp>

#include "sdk/detectors/face_detect_result.h"
#include "sdk/detectors/jxkrn_face_sdk.h"
#include "sdk/foundation/image_data.h"
#include "support/fake_face_libraries.h"
#include "support/scratch_dir.h"
#include "support/scripted_face_pipeline.h"

namespace {

using vqailib::FaceDetectResult;

// A set-up face SDK on fake libraries and a scripted detector.
struct FaceSdkFrameFixture {
    // Members are destroyed in reverse order, so the SDK goes first while the fakes, the folder
    // and the script still exist. Keep sdk last.
    nimbo_test::FakeFaceLibraries libs;
    nimbo_test::ScratchDir scratch;
    // Shared with the SDK's detector, so a test can change the rectangles between frames and still
    // read the call count after sdk.reset().
    std::shared_ptr<nimbo_test::FaceDetectScript> script = std::make_shared<nimbo_test::FaceDetectScript>();
    std::unique_ptr<vqailib::JXKRNFaceSDK> sdk;

    explicit FaceSdkFrameFixture(std::vector<jx_rect_t> rects = {{100, 100, 80, 80}}) {
        script->rects = std::move(rects);
        sdk = nimbo_test::MakeScriptedFaceSdk(scratch.Path(), script);
    }
    vqailib::JXFaceSDKParam& param() { return *sdk->GetSDKParam(); }
    // One frame; the result's faces.
    size_t Frame(const cv::Mat& frame) {
        // A new result for each frame: faces carried over from an earlier frame can only come from
        // the SDK's own state.
        FaceDetectResult result;
        EXPECT_EQ(sdk->ProcessData(frame, &result, 0), 0);
        return result.faces.size();
    }
};

cv::Mat FaceSdkFrame(int marker = 0, int w = 640, int h = 480) {
    cv::Mat frame(h, w, CV_8UC4, cv::Scalar(50, 60, 70, 255));
    // The marker sits in the first byte of the first pixel, so a test can tell which frame a
    // detector saw. Values above 255 would wrap.
    frame.at<cv::Vec4b>(0, 0)[0] = static_cast<unsigned char>(marker);
    return frame;
}

// Frames (1-based) on which the detector ran, out of n.
std::vector<int> FaceSdkDetectedFrames(FaceSdkFrameFixture& fx, int n, int lose_on = 0) {
    std::vector<int> frames;
    const cv::Mat frame = FaceSdkFrame();
    for (int i = 1; i <= n; ++i) {
        // Frames count from 1, so the default of 0 never matches and no loss is injected.
        if (i == lose_on) fx.libs.track_results = {-10000};
        // Comparing the count around one frame is valid only with synchronous detection; otherwise
        // a call could be booked to a later frame or missed after the loop.
        const int before = fx.script->Calls();
        fx.Frame(frame);
        if (fx.script->Calls() != before) frames.push_back(i);
    }
    return frames;
}

TEST(JXKRNFaceSDKFrameTest, AdaptiveDetectionInterval) {
    {
        FaceSdkFrameFixture fx;
        fx.param().sync_detect = true;
        // With the default interval of 15, detection falls on 1, 1 + 15 = 16 and 16 + 15 = 31; 31
        // frames are just enough to see the third.
        EXPECT_EQ(FaceSdkDetectedFrames(fx, 31), (std::vector<int>{1, 16, 31}));
    }
    {
        FaceSdkFrameFixture fx;
        fx.param().sync_detect = true;
        // Frame 3 loses the face: detection on 4, then gaps of 2, 3, 4.
        EXPECT_EQ(FaceSdkDetectedFrames(fx, 14, 3), (std::vector<int>{1, 4, 6, 9, 13}));
    }
    {
        FaceSdkFrameFixture fx;
        fx.param().sync_detect = true;
        fx.param().max_detect_interval = 1;
        EXPECT_EQ(FaceSdkDetectedFrames(fx, 4), (std::vector<int>{1, 2, 3, 4}));
        fx.param().max_detect_interval = 0;  // a host's nonsense must not divide by zero
        // The helper counts from 1 again, but these are the fifth and sixth frames of the same
        // SDK. An interval of 0 behaves here like 1.
        EXPECT_EQ(FaceSdkDetectedFrames(fx, 2), (std::vector<int>{1, 2}));
    }
    {
        FaceSdkFrameFixture fx({{100, 100, 80, 80}, {300, 100, 80, 80}});
        fx.param().sync_detect = true;
        fx.param().max_detect_interval = 1;
        fx.param().max_face_count = 2;
        // An interval of 1 would make each frame due, but the two tracked faces already fill
        // max_face_count, so frames 2 and 3 skip the detector.
        EXPECT_EQ(FaceSdkDetectedFrames(fx, 3), (std::vector<int>{1}));
    }
}

TEST(JXKRNFaceSDKFrameTest, PlatformFacesReplaceDetection) {
    FaceSdkFrameFixture fx;
    fx.param().sync_detect = true;
    FaceDetectResult result;
    vqailib::SystemFaceInfo face;
    face.bounds = {0.25f, 0.25f, 0.25f, 0.25f};
    result.system_faces.push_back(face);
    ASSERT_EQ(fx.sdk->ProcessData(FaceSdkFrame(), &result, 0), 0);
    // No detector call, yet one face in the result: it was made from the entry in system_faces.
    EXPECT_EQ(fx.script->Calls(), 0);
    EXPECT_EQ(result.faces.size(), 1u);
    // The counters did not move: the next plain frame is the first detection.
    EXPECT_EQ(fx.Frame(FaceSdkFrame()), 1u);
    EXPECT_EQ(fx.script->Calls(), 1);
}

TEST(JXKRNFaceSDKFrameTest, FirstFrameDetectedBeforeAlignment) {
    FaceSdkFrameFixture fx;
    // sync_detect itself stays off, so this flag alone has to make the first frame wait for its
    // detection.
    fx.param().sync_detect_first_frame = true;
    EXPECT_EQ(fx.Frame(FaceSdkFrame()), 1u);  // asynchronous detection would give none yet
}

TEST(JXKRNFaceSDKFrameTest, MergeKeepsTraceIdsAndCapsFaces) {
    FaceSdkFrameFixture fx({{100, 100, 80, 80}});
    fx.param().sync_detect = true;
    fx.param().max_detect_interval = 1;
    // One result serves all the frames below. Finding 2 faces after the third frame shows that its
    // list is replaced, not appended to.
    FaceDetectResult result;
    ASSERT_EQ(fx.sdk->ProcessData(FaceSdkFrame(), &result, 0), 0);
    ASSERT_EQ(result.faces.size(), 1u);
    EXPECT_EQ(result.faces[0]->trace_id, 1);
    ASSERT_EQ(fx.sdk->ProcessData(FaceSdkFrame(), &result, 0), 0);  // as many rectangles as faces
    EXPECT_EQ(result.faces[0]->trace_id, 1);
    // The known face now comes second and has moved by 2 px, so it still covers 78 of its 80
    // columns. It must keep id 1 and the first place, while the rectangle at 400 overlaps nothing
    // and gets id 2.
    fx.script->rects = {{400, 100, 60, 60}, {102, 100, 80, 80}};
    ASSERT_EQ(fx.sdk->ProcessData(FaceSdkFrame(), &result, 0), 0);
    ASSERT_EQ(result.faces.size(), 2u);
    EXPECT_EQ(result.faces[0]->trace_id, 1);
    EXPECT_EQ(result.faces[1]->trace_id, 2);
    fx.script->rects.clear();
    // Six separate boxes at x = 10, 110, ... 510. The last ends at 570, well inside the 800 px
    // frame, so only the cap of 5 can drop one.
    for (int i = 0; i < 6; ++i) fx.script->rects.push_back({10 + 100 * i, 10, 60, 60});
    ASSERT_EQ(fx.sdk->ProcessData(FaceSdkFrame(0, 800, 480), &result, 0), 0);
    EXPECT_EQ(result.faces.size(), 5u);
    EXPECT_EQ(fx.sdk->GetTrackedFaceCount(), 5u);
}

TEST(JXKRNFaceSDKFrameTest, TraceIdsSkipIdsStillHeldAfterWrap) {
    FaceSdkFrameFixture fx({{100, 100, 80, 80}});
    fx.param().sync_detect = true;
    fx.param().max_detect_interval = 1;
    FaceDetectResult result;
    ASSERT_EQ(fx.sdk->ProcessData(FaceSdkFrame(), &result, 0), 0);  // id 1
    // The next new face takes 9999 + 1 = 10000, the last id before the wrap. The one after that
    // would get 1, which the first face still holds, so it gets 2.
    fx.sdk->SetTraceIdCounterForTesting(9999);
    fx.script->rects = {{100, 100, 80, 80}, {300, 100, 80, 80}};
    ASSERT_EQ(fx.sdk->ProcessData(FaceSdkFrame(), &result, 0), 0);  // id 10000
    fx.script->rects = {{100, 100, 80, 80}, {300, 100, 80, 80}, {500, 100, 80, 80}};
    ASSERT_EQ(fx.sdk->ProcessData(FaceSdkFrame(), &result, 0), 0);  // wrap: 1 is taken
    ASSERT_EQ(result.faces.size(), 3u);
    EXPECT_EQ(result.faces[0]->trace_id, 1);
    EXPECT_EQ(result.faces[1]->trace_id, 10000);
    EXPECT_EQ(result.faces[2]->trace_id, 2);
}

TEST(JXKRNFaceSDKFrameTest, FailedThreeDFits) {
    {
        FaceSdkFrameFixture fx;
        fx.param().sync_detect = true;
        // With a single face, a failed 3D fit leaves the result empty, although ProcessData still
        // returns 0.
        fx.libs.fit_result = -1;
        EXPECT_EQ(fx.Frame(FaceSdkFrame()), 0u);
    }
    {
        FaceSdkFrameFixture fx({{100, 100, 80, 80}, {300, 100, 80, 80}});
        fx.param().sync_detect = true;
        fx.libs.fit_result = -1;
        // With two faces the same failure drops neither and is only logged. The capture has to
        // start before the frame that writes the message.
        testing::internal::CaptureStderr();
        EXPECT_EQ(fx.Frame(FaceSdkFrame()), 2u);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("[face] track face 3d failed : -1"), std::string::npos);
    }
}

TEST(JXKRNFaceSDKFrameTest, FrameFormatsAndSizes) {
    FaceSdkFrameFixture fx;
    fx.param().sync_detect = true;
    fx.param().max_detect_interval = 1;
    FaceDetectResult result;
    EXPECT_EQ(fx.sdk->ProcessData(cv::Mat(), &result, 0), -22);
    EXPECT_EQ(fx.sdk->ProcessData(cv::Mat(48, 64, CV_8UC2), &result, 0), -22);
    // Four channels are not enough: 16-bit samples are refused with the same code as an empty or a
    // two-channel frame.
    EXPECT_EQ(fx.sdk->ProcessData(cv::Mat(48, 64, CV_16UC4, cv::Scalar::all(0)), &result, 0), -22);
    EXPECT_EQ(fx.sdk->ProcessData(FaceSdkFrame(), nullptr, 0), -22);

    testing::internal::CaptureStderr();
    EXPECT_EQ(fx.Frame(FaceSdkFrame(0, 4096, 1024)), 1u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[face] "), std::string::npos);
    // 4096 x 1024 is halved on both sides, which keeps the 4:1 shape. The detector gets the same
    // reduced width as the library.
    EXPECT_EQ(fx.libs.last_image.width, 2048);
    EXPECT_EQ(fx.libs.last_image.height, 512);
    EXPECT_EQ(fx.script->last_width, 2048);

    // A region of a wider frame: the library gets packed rows of its pixels.
    cv::Mat wide = FaceSdkFrame(0, 800, 480);
    // The region starts at column 50, so each of its rows begins with 50 pixels of this colour and
    // then turns to the other. Reading from the parent's column 0 would show 100 of them and fail
    // the comparison.
    wide.colRange(0, 100).setTo(cv::Scalar(1, 2, 3, 255));
    wide.colRange(100, 800).setTo(cv::Scalar(9, 9, 9, 255));
    const cv::Mat region = wide(cv::Rect(50, 0, 640, 480));
    EXPECT_EQ(fx.Frame(region), 1u);
    EXPECT_EQ(fx.libs.last_image.width, 640);
    const cv::Mat clone = region.clone();
    // One row of 640 pixels at 4 bytes is 2560 bytes, while a row of the parent takes 3200. This
    // is an ASSERT because the memcmp below reads all 2560 bytes.
    ASSERT_EQ(fx.libs.last_image_pixels.size(), 640u * 4);
    EXPECT_EQ(0, std::memcmp(fx.libs.last_image_pixels.data(), clone.data, 640 * 4));

    // An SDK that was never set up accepts a frame and returns 0, with no faces.
    vqailib::JXKRNFaceSDK bare(nullptr);
    FaceDetectResult fresh;
    EXPECT_EQ(bare.ProcessData(FaceSdkFrame(), &fresh, 0), 0);
    EXPECT_TRUE(fresh.faces.empty());
}

TEST(JXKRNFaceSDKFrameTest, AtMostOneDetectionWaits) {
    FaceSdkFrameFixture fx;
    fx.param().max_detect_interval = 1;
    fx.script->blocked = true;
    fx.Frame(FaceSdkFrame(0));
    // The first detection must have started before more frames come; if it were still waiting, a
    // later frame could take its place and change the count.
    ASSERT_TRUE(fx.script->WaitForCalls(1));
    // Frames 1 to 49 arrive while the detector is stuck. Each replaces the one waiting before it,
    // so 50 frames lead to 2 detections, the second on frame 49.
    for (int i = 1; i < 50; ++i) fx.Frame(FaceSdkFrame(i));
    fx.script->Release();
    ASSERT_TRUE(fx.script->WaitForCalls(2));
    EXPECT_EQ(fx.sdk->ClearCachedData(), 0);  // waits for the queue
    EXPECT_EQ(fx.script->Calls(), 2);
    ASSERT_FALSE(fx.script->last_first_pixel.empty());
    EXPECT_EQ(fx.script->last_first_pixel[0], 49);
}

TEST(JXKRNFaceSDKFrameTest, BorrowedPixelsAndTearDown) {
    {
        FaceSdkFrameFixture fx;
        fx.param().max_detect_interval = 1;
        fx.script->blocked = true;
        fx.Frame(FaceSdkFrame(0));  // running, blocked
        ASSERT_TRUE(fx.script->WaitForCalls(1));
        {
            // This buffer is freed at the end of the block, before the waiting detection runs.
            // Reading 77 afterwards proves that the SDK kept its own copy of the pixels.
            std::vector<unsigned char> host(640 * 480 * 4, 77);
            const cv::Mat borrowed(480, 640, CV_8UC4, host.data());
            fx.Frame(borrowed);  // waits; must not read host's memory later
        }
        fx.script->Release();
        ASSERT_TRUE(fx.script->WaitForCalls(2));
        EXPECT_EQ(fx.script->last_first_pixel[0], 77);
        {
            // The detector's thread may be using the script by now, so the flag is set under its
            // mutex; at the start no detection had run yet.
            std::lock_guard<std::mutex> lock(fx.script->mutex);
            fx.script->blocked = true;
        }
        fx.Frame(FaceSdkFrame(5));
        ASSERT_TRUE(fx.script->WaitForCalls(3));
        // SetupWithModel blocks this thread until the detection ends, so another thread must
        // release it. The 20 ms make it likely that set-up is already waiting; the expected values
        // do not depend on it.
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            fx.script->Release();
        });
        // Set-up again while a detection runs: waits for it, then replaces.
        vqailib::SDKModelConfig config;
        config.map["root-path"] = fx.scratch.Path();
        EXPECT_EQ(fx.sdk->SetupWithModel(config), 0);
        release.join();
        EXPECT_EQ(fx.sdk->GetTrackedFaceCount(), 0u);
    }
    {
        // Destruction with one detection running and one waiting.
        FaceSdkFrameFixture fx;
        fx.param().max_detect_interval = 1;
        fx.script->blocked = true;
        fx.Frame(FaceSdkFrame(0));
        ASSERT_TRUE(fx.script->WaitForCalls(1));
        fx.Frame(FaceSdkFrame(1));
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            fx.script->Release();
        });
        // The running detection is allowed to finish, and the waiting one is discarded, which
        // keeps the count at 1.
        fx.sdk.reset();
        // Join before the script leaves scope: the thread uses it, and destroying a joinable
        // std::thread ends the program.
        release.join();
        EXPECT_EQ(fx.script->Calls(), 1);
    }
}

TEST(JXKRNFaceSDKFrameTest, ClearCachedDataRestartsTraceIds) {
    FaceSdkFrameFixture fx({{100, 100, 80, 80}, {300, 100, 80, 80}});
    fx.param().sync_detect = true;
    FaceDetectResult result;
    ASSERT_EQ(fx.sdk->ProcessData(FaceSdkFrame(), &result, 0), 0);
    ASSERT_EQ(fx.sdk->ClearCachedData(), 0);
    EXPECT_EQ(fx.sdk->GetTrackedFaceCount(), 0u);
    // Default interval of 15, yet this second frame detects again because no face is tracked any
    // more. Without the restart the ids would be 3 and 4.
    ASSERT_EQ(fx.sdk->ProcessData(FaceSdkFrame(), &result, 0), 0);
    ASSERT_EQ(result.faces.size(), 2u);
    EXPECT_EQ(result.faces[0]->trace_id, 1);
    EXPECT_EQ(result.faces[1]->trace_id, 2);
}

}  // namespace
