#ifndef SDK_FRAMEWORK_POINT_STABLIZER_H_
#define SDK_FRAMEWORK_POINT_STABLIZER_H_

#include <cstdint>
#include <vector>

namespace vqailib {

class VQDetectCommonItemParams;

// Steadies a tracked box: keeps the last window_length positions of its two
// corners; while the box moves less than a size-dependent threshold it keeps
// reporting the box it reported last, otherwise the second-newest sample of
// the smoothed corner histories. Boxes pass through until the window is full.
class PointStablizer {
public:
    // Windows below 4 are raised to 4: the histories' smoothing needs four
    // samples.
    PointStablizer(int window_length, float ratio, int threshold);

    // After at least one sample: zero histories and last output, back to
    // warming up. Without samples nothing happens.
    void Reset();

    // Stores one sample at the next free index, or at the end once the window
    // is full (the oldest falls out). Does not count it.
    void PushValue(float x1, float y1, float x2, float y2);

    // Pushes and counts the corners, then replaces them by the stabilised
    // corners.
    void DoStabler(float& x1, float& y1, float& x2, float& y2);

    // DoStabler on the corners of item->frame, written back as x, y, w, h.
    // A null item is ignored.
    void DoStablerFrame(VQDetectCommonItemParams* item);

private:
    std::vector<double> x1_history_;
    std::vector<double> y1_history_;
    std::vector<double> x2_history_;
    std::vector<double> y2_history_;
    // Corners last reported as the box's resting position.
    float last_output_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Samples counted since construction or the last Reset; it stops rising
    // at the window length, where its meaning ends.
    int32_t sample_count_ = 0;
    int32_t window_length_;
    int32_t threshold_;
    float ratio_;
};

}  // namespace vqailib

#endif  // SDK_FRAMEWORK_POINT_STABLIZER_H_
