#ifndef SDK_API_VQAI_FACE_DETECTOR_H_
#define SDK_API_VQAI_FACE_DETECTOR_H_

#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sdk/detectors/jx_face_sdk_param.h"

namespace cv {
class Mat;
}
namespace vqailib {
class JXKRNFaceSDK;
}
class NSError;
class UIImage;
class VQAIFaceDetectResult;

// Public face detector: per camera frame, one result object per face with
// its rectangles, landmarks, pose and 3D records. Detection runs on every
// frame's request, on the SDK's detect thread. Failures come back as NSError
// values: domain "VQNullParamsOrSetupFailed" code 1 (no image or detector)
// or 2 (no detector or pixels), domain "VQDetectorForwardFailed" code 3
// (processing failed). No face is an empty array. One caller thread at a
// time.
class VQAIFaceDetector {
public:
    using Results = std::optional<std::vector<std::shared_ptr<VQAIFaceDetectResult>>>;

    // A face SDK without a device configuration, detection requested on
    // every frame.
    VQAIFaceDetector();
    // Takes sdk over (one with a pipeline of the host's choice, say).
    explicit VQAIFaceDetector(std::unique_ptr<vqailib::JXKRNFaceSDK> sdk);
    ~VQAIFaceDetector();
    VQAIFaceDetector(const VQAIFaceDetector&) = delete;
    VQAIFaceDetector& operator=(const VQAIFaceDetector&) = delete;

    // "root", "detector" and "alignment" (strings; missing or not a string
    // counts as empty). -20 without a root (the SDK is not touched); else
    // the SDK's set-up code (0, -10, -1000).
    int setupWithParams(const nlohmann::json& params);
    // The SDK's live parameter block; null without an SDK.
    vqailib::JXFaceSDKParam* getSDKSettingParams();
    // The image drawn as BGRA, turned to BGR, then trackMat. A null image:
    // nullopt with code 1.
    Results trackVideoImage(const UIImage* image, std::shared_ptr<NSError>* error);
    // The faces of one frame. No pixels: nullopt with code 2; a failing
    // frame (a two-channel one, say): nullopt with code 3.
    Results trackMat(const cv::Mat* mat, std::shared_ptr<NSError>* error);
    // Forgets the tracked faces.
    void cleanupCacheDetectResult();

private:
    std::unique_ptr<vqailib::JXKRNFaceSDK> _detector;
};

#endif  // SDK_API_VQAI_FACE_DETECTOR_H_
