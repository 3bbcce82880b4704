#ifndef SDK_API_VQAI_HAND_DETECTOR_H_
#define SDK_API_VQAI_HAND_DETECTOR_H_

#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sdk/foundation/model_config.h"

namespace cv {
class Mat;
}
namespace vqailib {
class HandDetecter;
}
class NSError;
class UIImage;
class VQAICommonDetectResultObj;

// Public hand detector: per camera frame, the hands with their box, 23 key
// points (21 hand points and the two box corners) and gesture. Hands found
// once are tracked in later frames until lost. Failures come back as
// NSError values: domain "VQNullParamsOrSetupFailed" code 1 (no image or
// detector) or 2 (no detector or pixels), domain "VQDetectorForwardFailed"
// code 3 (no hand, or processing failed). One caller thread at a time.
class VQAIHandDetector {
public:
    using Results = std::optional<std::vector<std::shared_ptr<VQAICommonDetectResultObj>>>;

    // A hand detector on the default device.
    VQAIHandDetector();
    // Takes detector over (one built with a device configuration, say).
    explicit VQAIHandDetector(std::unique_ptr<vqailib::HandDetecter> detector);
    ~VQAIHandDetector();
    VQAIHandDetector(const VQAIHandDetector&) = delete;
    VQAIHandDetector& operator=(const VQAIHandDetector&) = delete;

    // The model configuration of a set-up dictionary: "root" gives
    // "root-path"; "detector", "track", "alignment", "classify" and
    // "predetect" give their stage's proto and model entries (name +
    // ".corvproto.kzt", name + ".corvmodel"; both empty for "", which turns
    // the stage off). Keys missing or not holding a string add nothing.
    static vqailib::SDKModelConfig ModelConfigWithParams(const nlohmann::json& params);

    // Sets the detector up from params; its code (0 success), -20 without
    // a detector.
    int setupWithParams(const nlohmann::json& params);

    // The image drawn as premultiplied BGRA, then trackMat. A null image:
    // nullopt with code 1.
    Results trackVideoImage(const UIImage* image, std::shared_ptr<NSError>* error);

    // The hands of one 8-bit BGRA frame. A null or empty matrix: nullopt with
    // code 2; a frame without a hand or any failure: nullopt with code 3.
    // Each hand becomes a result object of the frame's size.
    Results trackMat(const cv::Mat* mat, std::shared_ptr<NSError>* error);

    // Forgets the tracked hands and the gesture smoothing.
    void cleanupCacheDetectResult();

private:
    std::unique_ptr<vqailib::HandDetecter> _detector;
};

#endif  // SDK_API_VQAI_HAND_DETECTOR_H_
