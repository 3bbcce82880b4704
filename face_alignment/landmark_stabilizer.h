#ifndef FACE_ALIGNMENT_LANDMARK_STABILIZER_H_
#define FACE_ALIGNMENT_LANDMARK_STABILIZER_H_

#include <array>
#include <memory>
#include <vector>

#include <opencv2/core/types.hpp>

#include "face_alignment/part_jitter_tracker.h"

// Removes frame-to-frame jitter from the landmark shapes of one tracked face.
// It keeps the last `window` frames and replaces the newest one, part by part,
// by a ridge fit of its deviation from the window's mean shape through the
// deviations of all frames; the ridge weight grows with the part's size and
// its measured jitter. Knows the 117-point sparse and 158-point dense layouts.
// Single precision; scratch space is sized by the window and reused.
class LandmarkStabilizer {
public:
    static constexpr int kTrackerCount = 12;

    // No frames; every tracker fresh.
    explicit LandmarkStabilizer(int window);
    ~LandmarkStabilizer();
    LandmarkStabilizer(LandmarkStabilizer&&) noexcept;
    LandmarkStabilizer& operator=(LandmarkStabilizer&&) noexcept;

    // Stores the input as the newest frame and writes the smoothed shape to
    // the output; input and output may be one list. 0 on success: the first
    // frame after creation or clearing passes unchanged and no tracker sees
    // it. -1 with the output holding the input: a point count other than that
    // of the stored frames (the frame is not stored), or a layout other than
    // 117 or 158 points (the frame is stored).
    int PushAndSmooth(const std::vector<cv::Point2f>& input, std::vector<cv::Point2f>& output);

    // Empties the frames; the trackers keep their state.
    void ClearFrames();

    int FrameCount() const { return static_cast<int>(frames_.size()); }
    int Window() const { return window_; }
    // Trackers 1 to 7 (indices 0-6) serve the sparse layout, 8 to 12 the dense
    // one. Open for diagnostics.
    std::array<PartJitterTracker, kTrackerCount>& Trackers() { return trackers_; }
    const std::array<PartJitterTracker, kTrackerCount>& Trackers() const { return trackers_; }

private:
    struct Workspace;

    // Smooths the newest frame into output; -1 for an unknown layout.
    int Smooth(std::vector<cv::Point2f>& output);

    int window_;
    // Oldest first, 2N floats (x, y per point) each.
    std::vector<std::vector<float>> frames_;
    std::array<PartJitterTracker, kTrackerCount> trackers_;
    std::unique_ptr<Workspace> work_;
};

#endif  // FACE_ALIGNMENT_LANDMARK_STABILIZER_H_
