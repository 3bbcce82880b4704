#ifndef SDK_DETECTORS_DSP_DELEGATE_H_
#define SDK_DETECTORS_DSP_DELEGATE_H_

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/foundation/detect_item_base_frame.h"

namespace cv {
class Mat;
}

namespace vqailib {

class DspDetector;
class TaskQueue;

// Runs the face detection network on the signal-processor device ("HEXAGON")
// on its own worker "vq.face.detect.dsp": each Detect waits at most 100 ms
// for its result, and after ten late results every Detect fails at once
// until Init or Deinit. Nothing in the library constructs it; the device is
// refused by the engine wrapper, so set-up ends with -30 unless a test hands
// in a detector already loaded on another device.
//
// Every run of the detector (worker task, ForwardDspAsync, Init) holds the
// detector's run mutex, and every task holds its own reference to the
// detector, so a late task never overlaps another run nor outlives it.
class DspDelegate {
public:
    // What a worker task hands back to the waiting caller.
    struct DspDetectParcel {
        int status = -1;
        std::vector<DetectItemBaseFrame> boxes;
    };
    // One run of the detector; detector is null after Deinit.
    using RunFunction =
        std::function<int(DspDetector* detector, const cv::Mat& frame, std::vector<DetectItemBaseFrame>* boxes)>;

    // A new detector, no queue.
    DspDelegate();
    // Drives detector (already initialised elsewhere) instead of a new one.
    explicit DspDelegate(std::shared_ptr<DspDetector> detector);
    // Drops the detector, waits for the queued tasks without a limit (a
    // failed wait stops the worker), writes "~DspDelegate" to standard output.
    ~DspDelegate();
    DspDelegate(const DspDelegate&) = delete;
    DspDelegate& operator=(const DspDelegate&) = delete;

    // Init with the files of root/hexagon/: "proto1" and "model1" of its
    // config.ini, the libraries under libs/armeabi-v7a/ (no library path
    // when that path contains "/sdcard/"), whitelist.ini and blacklist.ini.
    // The second argument is not used.
    int Setup(const std::string& root, const std::string& unused);

    // Resets the failure count, hands dsp_config (library path, directory,
    // white list, black list) to the detector and loads it on "HEXAGON"
    // (a new detector after Deinit). On failure logs "dsp delegate init
    // failed! ret=<code>" and returns the code; else starts a new queue, 0.
    int Init(const std::string& proto_path, const std::string& model_path, const std::vector<std::string>& dsp_config);

    // Failure count 0, detector and queue released (waits for a running task).
    void Deinit();

    // Detection on the worker, waiting at most 100 ms from queueing: the
    // task's status and boxes (*boxes replaced), or -1 when late (the failure
    // count grows, the late result is dropped), when ten were late, when two
    // tasks are already queued or running, or when there is no queue. A
    // frame over pixels it does not own is copied for the task.
    int Detect(const cv::Mat& frame, std::vector<DetectItemBaseFrame>* boxes);

    // One run on the caller's thread (after any run in progress); -1 without
    // a detector.
    int ForwardDspAsync(const cv::Mat& frame, std::vector<DetectItemBaseFrame>* boxes);

    // The detector's reverse-channel flag; nothing without a detector.
    void SetInputReverseChannel(bool reverse);

    // Test seams: replace the detector's Forward (an empty function restores
    // it), start the queue without Init, read the failure count.
    void SetRunFunction(RunFunction run);
    void StartQueue();
    int GetFailureCount();

private:
    void StartQueueLocked();

    std::shared_ptr<DspDetector> detector_;
    // Held around every run of detector_; shared with the tasks.
    std::shared_ptr<std::mutex> run_mutex_;
    RunFunction run_;
    // Serialises Init, Deinit, Detect and the members above.
    std::mutex mutex_;
    int failure_count_ = 0;
    std::shared_ptr<TaskQueue> queue_;
};

}  // namespace vqailib

#endif  // SDK_DETECTORS_DSP_DELEGATE_H_
