#ifndef SDK_DETECTORS_JXKRN_FACE_SDK_H_
#define SDK_DETECTORS_JXKRN_FACE_SDK_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "face_alignment/jx_face_alignment_api.h"
#include "sdk/detectors/jx_face_sdk_param.h"
#include "sdk/foundation/affine_transform.h"
#include "sdk/foundation/ai_interface.h"
#include "sdk/foundation/device_orientation.h"
#include "sdk/foundation/reporter_base.h"

namespace cv {
class Mat;
}

namespace vqailib {

class FaceAlignmenter;
class FaceDetectorFeature;
class FaceDetectResult;
class FaceUnitPipeline;
class TaskQueue;
class VQImageData;

// The face algorithm object: one per video stream or still-image job. Per
// frame it brings the image to upright-enough BGRA, detects faces now and
// then (on its detect thread unless asked otherwise), merges the detected
// rectangles into its tracked faces, aligns or tracks every face and fits it
// in 3D. Lock order: the SDK mutex before the pipeline's and the faces'
// mutexes; a detection on the detect thread holds the pipeline's mutex alone
// and releases it before it takes the SDK mutex.
class JXKRNFaceSDK : public AIInterface, public VQReporterBase {
public:
    // Makes the detector pipeline; the default makes a FaceUnitPipeline.
    using PipelineFactory = std::function<std::unique_ptr<FaceUnitPipeline>()>;

    // Starts the track and detect queues, default parameters, event "face".
    explicit JXKRNFaceSDK(SDKDeviceConfig* config);
    ~JXKRNFaceSDK() override;
    JXKRNFaceSDK(const JXKRNFaceSDK&) = delete;
    JXKRNFaceSDK& operator=(const JXKRNFaceSDK&) = delete;

    // Loads the detector, the alignment handle and the 3D handle from the
    // directories config names ("root-path", "face-root", "face-detector",
    // "face-alignment", "face-3d"). 0; -10 when no root or no alignment
    // configuration of any level is found or a directory is empty; -1000
    // when a model fails to load (what loaded stays). A second call first
    // lets the running detection finish, then replaces everything and drops
    // the tracked faces.
    int SetupWithModel(const SDKModelConfig& config) override;
    // "input" (else the first entry) is a VQImageData*, "output" (else the
    // first entry) a FaceDetectResult*. -101 for an empty map; else
    // ProcessData.
    int Forward(const std::map<std::string, void*>& inputs, const std::map<std::string, void*>& outputs,
                int flags) override;
    // Nothing to do: models go with the object. 0.
    int CleanupModelData() override;
    // Drops waiting detections, waits for the running one, then forgets the
    // tracked faces and both libraries' per-face state. 0, or -20 when a
    // library reset failed (the faces are dropped all the same).
    int ClearCachedData() override;

    // Parameter defaults and frame counter back; enable_3d and
    // max_face_count stay.
    void ResetSDKParam();
    // The live parameter block.
    JXFaceSDKParam* GetSDKParam() { return &param; }
    // Alignment mode 2 (refine) or 1 when the value changes.
    void SetFaceTrackRefineEnable(bool enable);
    // 3D smoothing strength when the value changes (NaN always does).
    void SetFace3dSmoothStrength(float strength);
    // The 3D library's output selection; -1 without a 3D handle.
    int SetBlendShapeNamesEnum(const std::vector<int>& indices);
    int SetBlendShapeNamesStr(const std::vector<std::string>& names);
    // Resets both libraries' per-face state and the frame state; true when
    // both resets succeeded or were skipped. Caller holds the SDK mutex.
    bool ResetJXFaceHandle();
    static void printJXFaceAlignmentInfo();
    static void printFace3dmmLibInfo(void* face3d_handle);

    // One frame. Record form: -101 for null arguments, -21 for a record the
    // converter cannot read. Matrix form: 8-bit gray, BGR or BGRA; -22 for a
    // null result, an empty matrix, another depth or channel count. 0, with
    // result->faces holding this frame's faces.
    int ProcessData(VQImageData* image, FaceDetectResult* result, int option);
    int ProcessData(const cv::Mat& image, FaceDetectResult* result, int option);

    // The orientation this frame is processed in.
    DeviceOrientation GetPreferOrientation(FaceDetectResult* result);
    // True when the result's platform faces replaced detection this frame.
    bool CheckUseSysFaceFrames(const FaceDetectResult* result, const cv::Mat& frame, DeviceOrientation e);
    // Face cap, first-frame rule and adaptive interval, then a request.
    void DoDetectWithSdkParam(const cv::Mat& frame);
    // The adaptive interval alone (advances the counters).
    bool CheckFrequencyIfNeedDetect();
    // Detects now (sync_detect) or queues a detection; at most one waits, a
    // newer request replaces it. -31 without a detect queue.
    int DoDetectAsyncIfNeeded(const cv::Mat& frame);
    // The pipeline on frame, then the merge under the SDK mutex.
    void DoDetect(const cv::Mat& frame);
    // Merges rects into the tracked faces. Caller holds the SDK mutex.
    void UpdateLatestTrackInfoByDetectRects(const cv::Mat& frame, const std::vector<jx_rect_t>& rects);
    // Aligns (and fits) every tracked face into result. Caller holds the SDK
    // mutex.
    void DoAlignment(FaceDetectResult* result, const jx_image_t& image, const VQAffineTransform& t);
    // The face's 3D fit, on the track queue when queued (0 at once; a failure
    // is only printed) or here.
    int Track3D(const std::shared_ptr<FaceAlignmenter>& face, const jx_image_t& image,
                const std::shared_ptr<FaceDetectorFeature>& feature, bool queued);
    // One-shot alignment of given rectangles into result; -1 without both
    // handles.
    int TrackData(const cv::Mat& frame, const std::vector<jx_rect_t>& rects, FaceDetectResult* result);

    // Replaces the pipeline maker used by the next SetupWithModel.
    void SetPipelineFactory(PipelineFactory factory);
    // For tests: the last trace id handed out.
    void SetTraceIdCounterForTesting(int value);
    size_t GetTrackedFaceCount();
    int GetDetectInterval() const { return detect_interval; }

private:
    // Cancels waiting detections and waits for the running one.
    void SettleDetections();
    // The next free trace id. Caller holds the SDK mutex.
    int NextTraceId();

    JXFaceSDKParam param;
    std::unique_ptr<FaceUnitPipeline> pipeline;
    std::vector<std::shared_ptr<FaceAlignmenter>> tracked_faces;
    std::mutex sdk_mutex;
    jx_face_alignment_handle_t* alignment_handle = nullptr;
    void* face3d_handle = nullptr;
    bool first_frame = true;
    int frame_counter = 0;
    int detect_interval = 15;
    int trace_id_counter = 0;
    bool refine_enable = true;
    std::atomic<uint64_t> max_tracked_faces{5};
    float smooth_strength = 0.0f;
    DeviceOrientation last_orientation = VQ_ORIENTATION_UNKNOWN;
    std::unique_ptr<TaskQueue> track_queue;
    std::unique_ptr<TaskQueue> detect_queue;
    // Set first by the destructor: a detection that starts after it does
    // nothing.
    std::atomic<bool> stopping{false};
    PipelineFactory pipeline_factory;
};

// Alignment configuration file of a model level word; "config_dense.ini" (or
// fallback) for an unknown word.
std::string GetFaceAlignmentConfigName(const std::string& level);
std::string GetFaceAlignmentConfigName(const std::string& level, const std::string& fallback);

// A still-image face SDK on root (CPU, synchronous detection, alignment by
// detection), or null when set-up fails. The caller owns it.
JXKRNFaceSDK* CreateStillImageFaceDetecter(const std::string& root);

}  // namespace vqailib

#endif  // SDK_DETECTORS_JXKRN_FACE_SDK_H_
