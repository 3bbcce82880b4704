#ifndef SDK_DETECTORS_HAND_DETECT_HANDLER_H_
#define SDK_DETECTORS_HAND_DETECT_HANDLER_H_

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sdk/detectors/landmark_track.h"
#include "sdk/framework/detect_handler_base.h"

namespace vqailib {

class GesturePreDetect;
class PointStablizer;

// The per-frame hand and gesture chain: an optional whole-frame presence
// check before the centre-point box detector, then per hand the box tracker,
// the 23 key points and the smoothed gesture classifier. Hands of the last
// frame are tracked instead of detected while the detect bit is off; a lost
// hand or a failed detection counts against the gesture smoothing. Not
// thread-safe.
class HandDetectHandler : public DetectHandlerBase {
public:
    static constexpr float kHandTrackRatio = 0.35f;
    static constexpr int kHandPointCount = 23;

    HandDetectHandler();
    ~HandDetectHandler() override;

    // Builds the units whose model path is given: a new pre-detection unit
    // always, the box detector, tracker, key-point unit and classifier
    // (window 4) only when absent. The first failing Init deletes every unit
    // and returns its code; without a pre-detection model and without a unit
    // created by this call, every unit is deleted and -1 returned.
    int SetupWithModelConfigInternal(const DetectHandlerConfig& config) override;

    // Cached hands without the detect bit; else the presence check (its
    // non-zero code is returned), then the box detector, whose failure also
    // counts a gesture miss.
    int ForwardDetect(const cv::Mat& frame, std::vector<VQDetectCommonItemParams>* items,
                      VQDetectCommonForwardOption option) override;
    // The tracker (when present); a box confidence of at least 0.5 then goes
    // through the installed stabiliser. A failure or a lower confidence
    // resets the stabiliser and counts a gesture miss; returns the tracker's
    // code (0 without one).
    int ForwardTrack(const cv::Mat& frame, VQDetectCommonItemParams* item) override;
    // The base key-point stage, then landmark smoothing when its strength is
    // above 0; a failure resets the stabiliser.
    int ForwardKeypoint(const cv::Mat& frame, VQDetectCommonItemParams* item) override;

    // Runs each of the 23 landmark trackers with the smoothing strength as
    // delay. Status 0: the points (truncated to ints) go in and the outputs
    // replace them (entries beyond the lists' lengths go in as missing and
    // are not written). Otherwise all go in as missing and the outputs are
    // appended.
    void StablizeAllPointXAndY(std::vector<float>* x, std::vector<float>* y, int status);

    // The base's clean-up, then the pre-detection unit and the stabiliser.
    void CleanupModelData() override;
    // The base's, then the classifier's smoothing state.
    void CleanupCachedResultData() override;

    // Box stabiliser for tracked hands; none by default, null removes it.
    void InstallPointStablizer(std::unique_ptr<PointStablizer> stablizer);
    // Delay of the key-point smoothing in frames; 0 (default) or less: off.
    void SetLandmarkSmoothStrength(int strength);

protected:
    // Counts a gesture miss when there is a classifier.
    void ResetClassifySmoothing();

    std::unique_ptr<GesturePreDetect> predetect_unit_;
    std::array<LANDMARKTRACK, kHandPointCount> landmark_trackers_;
    std::unique_ptr<PointStablizer> point_stablizer_;
    int32_t landmark_smooth_strength_ = 0;
};

}  // namespace vqailib

#endif  // SDK_DETECTORS_HAND_DETECT_HANDLER_H_
