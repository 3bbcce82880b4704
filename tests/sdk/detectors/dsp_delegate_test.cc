#include "sdk/detectors/dsp_delegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <string>
#include <thread>
#include <vector>

#include "sdk/detectors/dsp_detector.h"
#include "support/scratch_dir.h"
#include "support/tiny_network.h"

namespace vqailib {
namespace {

using DspBoxes = std::vector<DetectItemBaseFrame>;

// A DSP detector that shows what the delegate handed it.
class InspectableDspDetector : public DspDetector {
public:
    const std::vector<std::string>& DspConfig() const { return dsp_config_; }
    bool Reversed() const { return input_convert_param_.reverse_channel; }
    int InputHeight() const { return first_input_dims_[2]; }
    int InputWidth() const { return first_input_dims_[3]; }
    const std::string& ScoreOutput() const { return score_output_name_; }
    const std::string& BoxOutput() const { return box_output_name_; }
};

// Stands in for the detector's Forward: every run waits for a permit, then
// returns `status` with one box, or the detector's own Forward when asked.
// Records how many runs started and finished and the most that overlapped.
class DspRunLatch {
public:
    int Run(DspDetector* detector, const cv::Mat& frame, DspBoxes* boxes) {
        std::unique_lock<std::mutex> lock(mutex_);
        ++started_;
        max_overlap_ = std::max(max_overlap_, ++inside_);
        changed_.notify_all();
        changed_.wait(lock, [this] { return permits_ > 0; });
        --permits_;
        lock.unlock();
        const int code = use_detector ? detector->Forward(frame, boxes) : status.load();
        if (!use_detector) {
            boxes->assign(1, DetectItemBaseFrame{1, 2, 3, 4, 0.5f});
        }
        lock.lock();
        --inside_;
        ++finished_;
        last_code_ = code;
        changed_.notify_all();
        return code;
    }
    DspDelegate::RunFunction Function() {
        return [this](DspDetector* detector, const cv::Mat& frame, DspBoxes* boxes) {
            return Run(detector, frame, boxes);
        };
    }
    void Release(int n) {
        std::lock_guard<std::mutex> lock(mutex_);
        permits_ += n;
        changed_.notify_all();
    }
    void AwaitFinished(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return finished_ >= n; });
    }
    int Started() {
        std::lock_guard<std::mutex> lock(mutex_);
        return started_;
    }
    int MaxOverlap() {
        std::lock_guard<std::mutex> lock(mutex_);
        return max_overlap_;
    }
    int LastCode() {
        std::lock_guard<std::mutex> lock(mutex_);
        return last_code_;
    }

    std::atomic<int> status{0};
    bool use_detector = false;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int permits_ = 0;
    int started_ = 0;
    int finished_ = 0;
    int inside_ = 0;
    int max_overlap_ = 0;
    int last_code_ = 1;
};

const cv::Mat& DspFrame() {
    static const cv::Mat frame(480, 640, CV_8UC4, cv::Scalar(90, 100, 110, 255));
    return frame;
}

// The DSP network's files: outputs for a 640 x 480 frame (input 128 x 96,
// 6900 priors) with one face, a 320-pixel square at (80, 80). The input is
// declared at 192 x 96 so that the instance's memory is planned for both
// sizes the tests use (the engine reshapes in place only within it).
nimbo_test::TinyNetworkFiles WriteDspNetwork(const nimbo_test::ScratchDir& dir, const std::string& name) {
    constexpr int kPriors = 6900;
    std::vector<float> scores(2 * kPriors, 0.0f);
    scores[2 * (6144 + 576 + 144 + 15) + 1] = 0.9f;
    nimbo_test::TestGraphInterpreter graph;
    graph.AddInput("input", {1, 3, 96, 192});
    nimbo_test::AddConstantOutput(graph, "input", "296", {1, kPriors, 2, 1}, scores);
    nimbo_test::AddConstantOutput(graph, "input", "297", {1, kPriors, 4, 1}, std::vector<float>(4 * kPriors, 0.0f));
    return nimbo_test::WriteTinyNetwork(graph, dir, name);
}

TEST(DspDelegateTest, LateResultsTripTheCircuitBreaker) {
    DspRunLatch latch;
    DspDelegate delegate;
    delegate.SetRunFunction(latch.Function());
    DspBoxes boxes;
    EXPECT_EQ(delegate.Detect(DspFrame(), &boxes), -1);  // no queue yet
    EXPECT_EQ(latch.Started(), 0);
    delegate.StartQueue();
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(delegate.Detect(DspFrame(), &boxes), -1);
        EXPECT_EQ(delegate.GetFailureCount(), i);
        latch.Release(1);
        latch.AwaitFinished(i);
    }
    EXPECT_TRUE(boxes.empty());  // late results are dropped
    // Tripped: nothing more is queued.
    EXPECT_EQ(delegate.Detect(DspFrame(), &boxes), -1);
    EXPECT_EQ(delegate.GetFailureCount(), 10);
    latch.Release(5);
    delegate.Deinit();  // runs what is still queued
    EXPECT_EQ(latch.Started(), 10);
    EXPECT_EQ(delegate.GetFailureCount(), 0);
    EXPECT_EQ(delegate.Detect(DspFrame(), &boxes), -1);
    EXPECT_EQ(delegate.ForwardDspAsync(DspFrame(), &boxes), -1);
}

TEST(DspDelegateTest, BusyQueueRefusesAndInTimeResultsPassThrough) {
    DspRunLatch latch;
    DspDelegate delegate;
    delegate.SetRunFunction(latch.Function());
    delegate.StartQueue();
    DspBoxes boxes;
    EXPECT_EQ(delegate.Detect(DspFrame(), &boxes), -1);  // runs, blocked
    EXPECT_EQ(delegate.Detect(DspFrame(), &boxes), -1);  // waits behind it
    EXPECT_EQ(delegate.GetFailureCount(), 2);
    EXPECT_EQ(delegate.Detect(DspFrame(), &boxes), -1);  // two tasks: refused
    EXPECT_EQ(delegate.GetFailureCount(), 2);
    latch.Release(2);
    latch.AwaitFinished(2);
    EXPECT_EQ(latch.Started(), 2);

    // In time: the task's status and boxes. A heavily loaded machine may
    // make a try late; a few tries absorb that.
    latch.Release(100);
    auto detect_in_time = [&](int status) {
        latch.status = status;
        int code = -1;
        for (int attempt = 0; attempt < 5 && code == -1; ++attempt) {
            code = delegate.Detect(DspFrame(), &boxes);
        }
        return code;
    };
    EXPECT_EQ(detect_in_time(-30), -30);
    EXPECT_EQ(detect_in_time(0), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].w, 3.0f);
    EXPECT_GE(delegate.GetFailureCount(), 2);  // a success does not lower it
}

TEST(DspDelegateTest, LateTaskAndCallerThreadNeverRunTogether) {
    DspRunLatch latch;
    DspDelegate delegate;
    delegate.SetRunFunction(latch.Function());
    delegate.StartQueue();
    DspBoxes boxes;
    EXPECT_EQ(delegate.Detect(DspFrame(), &boxes), -1);  // the task still runs
    int async_code = 1;
    DspBoxes async_boxes;
    std::thread caller([&] { async_code = delegate.ForwardDspAsync(DspFrame(), &async_boxes); });
    // Give the caller time to reach the detector; it must wait for the task.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    latch.Release(2);
    caller.join();
    EXPECT_EQ(async_code, 0);
    EXPECT_EQ(async_boxes.size(), 1u);
    EXPECT_EQ(latch.Started(), 2);
    EXPECT_EQ(latch.MaxOverlap(), 1);
}

TEST(DspDelegateTest, LateTaskKeepsTheDetectorAliveThroughDeinit) {
    auto detector = std::make_shared<InspectableDspDetector>();
    const std::weak_ptr<DspDetector> watch = detector;
    DspDelegate delegate(detector);
    delegate.SetInputReverseChannel(true);
    EXPECT_TRUE(detector->Reversed());
    detector.reset();
    DspRunLatch latch;
    latch.use_detector = true;  // the late task touches the detector
    delegate.SetRunFunction(latch.Function());
    delegate.StartQueue();
    DspBoxes boxes;
    EXPECT_EQ(delegate.Detect(DspFrame(), &boxes), -1);
    std::thread deinit([&] { delegate.Deinit(); });
    // Deinit drops the delegate's reference, then waits for the task.
    while (watch.use_count() > 1) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(watch.expired());
    latch.Release(1);
    deinit.join();
    EXPECT_EQ(latch.LastCode(), -30);  // the detector has no network
    EXPECT_TRUE(watch.expired());
    delegate.SetInputReverseChannel(false);  // no detector: nothing
}

TEST(DspDelegateTest, SetupPathsAndTheRefusedDevice) {
    nimbo_test::ScratchDir scratch;
    for (const std::string& root : {scratch.Path() + "/sdcard/models", scratch.Path() + "/models/"}) {
        const std::string dir = root + (root.back() == '/' ? "" : "/") + "hexagon/";
        std::filesystem::create_directories(dir);
        nimbo_test::ScratchDir files;
        const nimbo_test::TinyNetworkFiles network = WriteDspNetwork(files, "dsp");
        std::filesystem::copy_file(network.proto, dir + "dsp.proto");
        std::filesystem::copy_file(network.model, dir + "dsp.model");
        FILE* config = std::fopen((dir + "config.ini").c_str(), "w");
        ASSERT_NE(config, nullptr);
        std::fputs("proto1=dsp.proto\nmodel1=dsp.model\n", config);
        std::fclose(config);

        auto detector = std::make_shared<InspectableDspDetector>();
        DspDelegate delegate(detector);
        testing::internal::CaptureStderr();
        EXPECT_EQ(delegate.Setup(root, "ignored"), -30);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Init [ - "), std::string::npos) << err;
        EXPECT_NE(err.find("] dsp delegate init failed! ret=-30\n"), std::string::npos) << err;
        const bool shared_storage = root.find("/sdcard/") != std::string::npos;
        EXPECT_EQ(detector->DspConfig(),
                  (std::vector<std::string>{shared_storage ? "" : dir + "libs/armeabi-v7a/", dir, dir + "whitelist.ini",
                                            dir + "blacklist.ini"}))
            << root;
        // No queue after a failed set-up.
        DspBoxes boxes;
        EXPECT_EQ(delegate.Detect(DspFrame(), &boxes), -1);
    }
}

TEST(DspDetectorTest, ForwardDecodesAndReshapesToNewSizes) {
    nimbo_test::ScratchDir dir;
    const nimbo_test::TinyNetworkFiles network = WriteDspNetwork(dir, "dsp");
    auto detector = std::make_shared<InspectableDspDetector>();
    EXPECT_EQ(detector->ScoreOutput(), "296");
    EXPECT_EQ(detector->BoxOutput(), "297");
    DspBoxes boxes;
    EXPECT_EQ(detector->Forward(DspFrame(), &boxes), -30);
    ASSERT_EQ(detector->Init(network.proto, network.model, "NAIVE", ""), 0);
    EXPECT_EQ(detector->Forward(DspFrame(), static_cast<DspBoxes*>(nullptr)), -101);
    EXPECT_EQ(detector->Forward(cv::Mat(), &boxes), -101);

    // 640 x 480 runs at 128 x 96.
    ASSERT_EQ(detector->Forward(DspFrame(), &boxes), 0);
    EXPECT_EQ(detector->InputWidth(), 128);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NEAR(boxes[0].x, 80.0f, 1e-3);
    EXPECT_NEAR(boxes[0].h, 320.0f, 1e-3);

    // The delegate drives a detector loaded elsewhere (its worker runs the
    // same step; the latch tests cover the worker's timing).
    {
        DspDelegate delegate(detector);
        boxes.clear();
        EXPECT_EQ(delegate.ForwardDspAsync(DspFrame(), &boxes), 0);
        EXPECT_EQ(boxes.size(), 1u);
    }

    // A 2:1 frame pads to 192 x 96: the instance is reshaped again, and the
    // fixed test outputs no longer match its priors.
    const cv::Mat wide(320, 640, CV_8UC4, cv::Scalar(1, 2, 3, 255));
    EXPECT_EQ(detector->Forward(wide, &boxes), -102);
    EXPECT_EQ(detector->InputHeight(), 96);
    EXPECT_EQ(detector->InputWidth(), 192);
    EXPECT_TRUE(boxes.empty());
    // And back.
    EXPECT_EQ(detector->Forward(DspFrame(), &boxes), 0);
    EXPECT_EQ(detector->InputWidth(), 128);
    EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace
}  // namespace vqailib
