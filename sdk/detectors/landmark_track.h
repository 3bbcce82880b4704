#ifndef SDK_DETECTORS_LANDMARK_TRACK_H_
#define SDK_DETECTORS_LANDMARK_TRACK_H_

#include <cstdint>
#include <opencv2/core/types.hpp>

namespace vqailib {

// Steadies one tracked 2D point over time: keeps its last 30 positions, fills
// gaps and straightens the trajectory by interpolating between valid
// neighbours, and reports a local mean `delay` slots behind the newest
// position, so every output has neighbours on both sides. (0, 0) is a missing
// point; a point with x or y at or below 0 is no interpolation anchor.
// Also carries ActionSmooth, a label hold for recognised actions.
class LANDMARKTRACK {
public:
    static constexpr int kHistoryLength = 30;
    // Label value meaning "no label".
    static constexpr unsigned kNoLabel = 19;

    LANDMARKTRACK();

    // Clears history, flags and missing counter; delay 5, no current label.
    // The hold counter and previous input label stay.
    void init();
    // Clears the missing counter, the history and the flags.
    void initSmoothID();

    // delay <= 0: *output = input. Otherwise stores the delay and sets
    // *output = GetNewPoint(input, delay). A null output is ignored.
    void GegenderNewPoint(cv::Point input, cv::Point* output, int delay);

    // Stores input (31 consecutive missing inputs clear the history first),
    // interpolates and returns SmoothPoint at newest slot - delay. (0, 0)
    // until delay + 1 points are stored.
    cv::Point GetNewPoint(cv::Point input, int delay);

    // For each filled slot 2..27 in order: the position between the nearest
    // valid filled slots below (down to 1) and above (up to 28), when both
    // exist. Updated slots feed later ones. Arrays hold kHistoryLength slots.
    void interpolation(cv::Point* history, bool* flags);

    // Mean of the filled slots centre-2 .. centre+1 (within 0..28) lying at
    // most 19 px from the centre slot on each axis, truncated; (0, 0) when
    // centre is outside 0..28 or no slot qualifies.
    cv::Point SmoothPoint(const cv::Point* history, const bool* flags, int centre);

    // Holds a label for up to `hold` missing (19) inputs once it is gone;
    // a new label replaces it at once; enable false drops it and returns 19.
    unsigned ActionSmooth(unsigned label, int hold, int extra, bool enable);

    const cv::Point* history() const { return history_; }
    const bool* filled() const { return filled_; }
    int delay() const { return delay_; }

private:
    cv::Point history_[kHistoryLength];
    bool filled_[kHistoryLength];
    int32_t missing_count_ = 0;
    int32_t delay_ = 5;
    unsigned current_label_ = kNoLabel;
    int32_t hold_count_ = 0;
    unsigned previous_label_ = kNoLabel;
};

}  // namespace vqailib

#endif  // SDK_DETECTORS_LANDMARK_TRACK_H_
