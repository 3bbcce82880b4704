/*
 * Runs a face detector on a worker queue so that a caller waits only a bounded time for its
 * answer. Init loads the detector and starts the queue; Detect queues a task, waits on its future
 * and counts the late ones, while ForwardDspAsync runs on the calling thread without queue or time
 * limit. mutex_ guards the members and the run mutex guards the detector; code that holds both
 * takes mutex_ first, an order to keep. Tasks carry their own shared pointers, so the members can
 * be replaced during a run.
 */
#include "sdk/detectors/dsp_delegate.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <opencv2/core.hpp>

#include "sdk/detectors/dsp_detector.h"
#include "sdk/foundation/config_ini.h"
#include "sdk/foundation/path_utils.h"
#include "sdk/foundation/sdk_log.h"
#include "sdk/foundation/task_queue.h"

namespace vqailib {

namespace {

constexpr std::chrono::milliseconds kDetectTimeLimit(100);
// Late results tolerated before Detect stops trying.
constexpr int kMaxFailures = 9;
// Tasks (running and waiting) beyond which Detect does not queue another.
constexpr size_t kMaxTasks = 1;

// One run of the detector under its run mutex.
int RunDetector(const std::shared_ptr<DspDetector>& detector, std::mutex& run_mutex,
                const DspDelegate::RunFunction& run, const cv::Mat& frame, std::vector<DetectItemBaseFrame>* boxes) {
    // A run function stands in for Forward and may be called with a null detector, so only the
    // lack of both is refused.
    if (!run && !detector) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(run_mutex);
    return run ? run(detector.get(), frame, boxes) : detector->Forward(frame, boxes);
}

}  // namespace

DspDelegate::DspDelegate() : DspDelegate(std::make_shared<DspDetector>()) {}

DspDelegate::DspDelegate(std::shared_ptr<DspDetector> detector)
    : detector_(std::move(detector)), run_mutex_(std::make_shared<std::mutex>()) {}

DspDelegate::~DspDelegate() {
    std::shared_ptr<TaskQueue> queue;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        detector_.reset();
        // The local reference keeps the queue alive for the wait, which happens after mutex_ is
        // released.
        queue = queue_;
    }
    if (queue && !queue->WaitCurrentTasksFinished(0)) {
        queue->ForceToKillThisThread();
    }
    std::fputs("~DspDelegate\n", stdout);
}

int DspDelegate::Setup(const std::string& root, const std::string& unused) {
    std::string dir = StringPathAddComponent(root, "hexagon");
    // File names are appended directly below, so dir has to end in a slash.
    if (dir.empty() || dir.back() != '/') {
        dir += "/";
    }
    const std::map<std::string, std::string> config = ParseConfigFileToMap(dir + "config.ini");
    // A key absent from config.ini yields an empty name, which leaves the bare directory as the
    // path given to Init.
    auto value = [&config](const char* key) {
        const auto found = config.find(key);
        return found == config.end() ? std::string() : found->second;
    };
    std::string library_path = dir + "libs/" + "armeabi-v7a/";
    // Libraries on shared storage are not loaded.
    if (library_path.find("/sdcard/") != std::string::npos) {
        library_path.clear();
    }
    return Init(dir + value("proto1"), dir + value("model1"),
                {library_path, dir, dir + "whitelist.ini", dir + "blacklist.ini"});
}

int DspDelegate::Init(const std::string& proto_path, const std::string& model_path,
                      const std::vector<std::string>& dsp_config) {
    std::lock_guard<std::mutex> lock(mutex_);
    failure_count_ = 0;
    if (!detector_) {
        // A late task of the released detector keeps its own run mutex.
        detector_ = std::make_shared<DspDetector>();
        run_mutex_ = std::make_shared<std::mutex>();
    }
    int code = 0;
    {
        // A late task may still be running this same detector; the lock makes the reload wait for
        // it.
        std::lock_guard<std::mutex> run_lock(*run_mutex_);
        detector_->SetDspConfig(dsp_config);
        code = detector_->Init(proto_path, model_path, "HEXAGON", "");
    }
    if (code != 0) {
        VQ_LOGE("dsp delegate init failed! ret=%d\n", code);
        return code;
    }
    StartQueueLocked();
    return 0;
}

void DspDelegate::Deinit() {
    std::lock_guard<std::mutex> lock(mutex_);
    failure_count_ = 0;
    detector_.reset();
    queue_.reset();
}

int DspDelegate::Detect(const cv::Mat& frame, std::vector<DetectItemBaseFrame>* boxes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // One late task still running leaves room for one more, whose 100 ms then include the time
    // spent behind it. Refusals here do not raise the failure count.
    if (!queue_ || failure_count_ > kMaxFailures || queue_->GetTasksCount() > kMaxTasks) {
        return -1;
    }
    // Shared with the task, so a run that ends after Detect has given up still has a promise to
    // fill; that value is simply dropped.
    auto promise = std::make_shared<std::promise<DspDetectParcel>>();
    std::future<DspDetectParcel> result = promise->get_future();
    // A late task outlives this call: it must not read pixels the caller
    // frees once Detect has returned.
    const cv::Mat pixels = frame.u ? frame : frame.clone();
    // The members are captured as copies instead of through this, so a later Init, Deinit or
    // SetRunFunction does not change a task already queued.
    queue_->RunTask([promise, pixels, detector = detector_, run_mutex = run_mutex_, run = run_]() {
        DspDetectParcel parcel;
        parcel.status = RunDetector(detector, *run_mutex, run, pixels, &parcel.boxes);
        promise->set_value(std::move(parcel));
    });
    // mutex_ stays held during this wait, so other calls that need it, Deinit included, can be
    // blocked for about 100 ms.
    if (result.wait_until(std::chrono::steady_clock::now() + kDetectTimeLimit) != std::future_status::ready) {
        // Late results add up over time, not only in a row: a result in time does not lower the
        // count.
        ++failure_count_;
        VQ_LOGE("DSP status is failed! cnt[%d]\n", failure_count_);
        return -1;
    }
    DspDetectParcel parcel = result.get();
    if (boxes) {
        *boxes = std::move(parcel.boxes);
    }
    return parcel.status;
}

int DspDelegate::ForwardDspAsync(const cv::Mat& frame, std::vector<DetectItemBaseFrame>* boxes) {
    std::shared_ptr<DspDetector> detector;
    std::shared_ptr<std::mutex> run_mutex;
    RunFunction run;
    {
        // Only the snapshot is taken under mutex_, so a long run here does not block the other
        // methods at that lock. It does hold the run mutex, so a worker task queued meanwhile
        // waits and may come late.
        std::lock_guard<std::mutex> lock(mutex_);
        detector = detector_;
        run_mutex = run_mutex_;
        run = run_;
    }
    // Unlike in a worker task, a run function alone is not enough here.
    if (!detector) {
        return -1;
    }
    return RunDetector(detector, *run_mutex, run, frame, boxes);
}

void DspDelegate::SetInputReverseChannel(bool reverse) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (detector_) {
        std::lock_guard<std::mutex> run_lock(*run_mutex_);
        detector_->SetInputReverseChannel(reverse);
    }
}

void DspDelegate::SetRunFunction(RunFunction run) {
    std::lock_guard<std::mutex> lock(mutex_);
    run_ = std::move(run);
}

void DspDelegate::StartQueue() {
    std::lock_guard<std::mutex> lock(mutex_);
    StartQueueLocked();
}

int DspDelegate::GetFailureCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_count_;
}

// The caller must hold mutex_, since queue_ is replaced.
void DspDelegate::StartQueueLocked() {
    queue_ = std::make_shared<TaskQueue>("vq.face.detect.dsp", 1);
}

}  // namespace vqailib
