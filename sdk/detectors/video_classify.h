#ifndef SDK_DETECTORS_VIDEO_CLASSIFY_H_
#define SDK_DETECTORS_VIDEO_CLASSIFY_H_

#include <map>
#include <memory>
#include <opencv2/core/mat.hpp>
#include <string>
#include <vector>

#include "sdk/foundation/ai_interface.h"
#include "sdk/foundation/detect_common_result.h"
#include "sdk/foundation/reporter_base.h"

namespace vqailib {

class DetectScene;
class FaceDetectResult;
class VQFaceStaticFeature;
class VQImageData;

// Forward input key of a VideoClassifyFeature: "classify_feature".
extern const std::string kForwardInputKeyVideoClassifyFeature;
// Summary keys of VQVideoClassifyResult::extraParams.
extern const std::string kVideoClassifyOutputKeyHistoMin;      // "histo_min"
extern const std::string kVideoClassifyOutputKeyHistoMax;      // "histo_max"
extern const std::string kVideoClassifyOutputKeyEnableSmooth;  // "enable_smooth"
// Model-configuration keys of the model directories.
extern const char* const kChainModelRootDirSceneKey;              // "scene-dir"
extern const char* const kChainModelRootDirFaceKey;               // "face-dir"
extern const char* const kChainModelRootDirFaceStaticFeatureKey;  // "feature-dir"
extern const char* const kChainModelRootDirGenderKey;             // "gender-dir"
extern const char* const kChainModelRootDirFaceClassifyKey;       // "face-classify"

// Settings and faces of one call; without one the previous call's stay.
struct VideoClassifyFeature {
    std::shared_ptr<FaceDetectResult> faces;  // null: none supplied
    int detectFace = 1;          // 1: run the face detector when no faces are supplied
    int fillFaceAttributes = 1;  // non-zero: gender and age into faces whose gender is -1
    float histoPercent = 0.1f;   // share of pixels trimmed at each histogram end, in percent (0..100)
};

// Output record: the frame's type and name (flag bit 0), or the summary
// (flag bit 1) with "histo_min", "histo_max" and "enable_smooth".
struct VQVideoClassifyResult {
    std::string typeText;
    std::string nameText;
    std::map<std::string, std::string> extraParams;
};

// What frame classification needs of a still-image face detector.
class VideoFaceDetector {
public:
    virtual ~VideoFaceDetector() = default;
    // The image's faces into faces (orientation already set); 0 or a code.
    virtual int ProcessData(VQImageData* image, FaceDetectResult* faces, int mode) = 0;
    // Forgets tracked faces; the next faces are numbered 1, 2, ... again.
    virtual int ClearCachedData() = 0;
};

// Labels a video from its frames: per frame the faces (detected or given),
// their gender and age from the static features, the scene with those
// faces, the frame's result and its colour histograms; on request a summary
// of all frames since the last clear. Sub-objects always run on "CPU". One
// caller at a time.
//
// Forward: "input" (VQImageData), optional "classify_feature"
// (VideoClassifyFeature); the output map's first entry is the
// VQVideoClassifyResult. Flags: 1 the frame's own category and name, 2 the
// summary after the frame.
class VideoClassify : public AIInterface, public VQReporterBase {
public:
    explicit VideoClassify(SDKDeviceConfig* config = nullptr);
    ~VideoClassify() override;

    // "scene-dir" (required, -10 without), "face-dir" and "feature-dir"
    // (optional). -33 when a sub-object cannot be created ("[scene] create
    // scene failed!" for the scene detector).
    int SetupWithModel(const SDKModelConfig& config) override;
    // -22 without "input"; -20 for a flag bit without an output; the frame's
    // code, else the summary's when bit 2 is set.
    int Forward(const std::map<std::string, void*>& inputs, const std::map<std::string, void*>& outputs,
                int flags) override;
    // One frame. A failing frame is not recorded and adds no histogram
    // counts (its faces may already carry gender and age).
    int ProcessData(VQImageData* image, const VideoClassifyFeature* feature, VQVideoClassifyResult* result,
                    bool write_frame);
    // Faces of the frame with gender and age (settings of feature, the
    // current ones when null). -22 for a null image, -30 when
    // detection is due without a face detector, the sub-objects' codes. An
    // absent static-feature object leaves the attributes as they are.
    int ForwardFaceInfo(VQImageData* image, const VideoClassifyFeature* feature);
    // Adds the frame's 100 x 100 nearest-neighbour thumbnail to the B, G and
    // R histograms; 0.
    int CalcHistogram(VQImageData* image);
    // The summary of all recorded frames; -20 with "no data processed yet,
    // do nothing." before any.
    int GetResult(VQVideoClassifyResult* result);
    // Categories by count, then priority, then first appearance, each
    // followed by ",", then "通用"; distinct names in byte order joined by
    // ", ". 0.
    int SummaryLabel(VQVideoClassifyResult* result, const std::vector<VQDetectCommonResultStruct>& frames);
    // First bins from the dark (low) and bright (high) ends at which the
    // cumulative count reaches total x percent / 100 (percent clamped to
    // 0..100; the walks stop at bins 0 and 255); -1 and 256 when nothing is
    // trimmed. 0.
    int CalcHistoThreshold(const cv::Mat& histogram, float percent, int total, int* low, int* high);

    // Each sub-object's CleanupModelData; they stay. 0.
    int CleanupModelData() override;
    // Starts a new video: sub-object caches, frame results, histograms,
    // faces, detectFace and fillFaceAttributes, largest trace id. 0.
    int ClearCachedData() override;

    // Replaces the face detector (null: none).
    void SetFaceDetector(std::shared_ptr<VideoFaceDetector> detector);
    // Frame results recorded since the last clear.
    const std::vector<VQDetectCommonResultStruct>& FrameResults() const { return frame_results_; }

private:
    std::shared_ptr<DetectScene> scene_;
    std::shared_ptr<VideoFaceDetector> face_detector_;
    std::shared_ptr<VQFaceStaticFeature> static_features_;
    int largest_trace_id_ = 0;
    bool faces_supplied_ = false;
    std::vector<VQDetectCommonResultStruct> frame_results_;
    VideoClassifyFeature current_;
    cv::Mat histograms_[3];  // B, G, R: 256 x 1 float counts, empty at start
    std::map<std::string, int> priorities_;
};

}  // namespace vqailib

#endif  // SDK_DETECTORS_VIDEO_CLASSIFY_H_
