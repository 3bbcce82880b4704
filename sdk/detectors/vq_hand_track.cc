/*
 * Sets the smoothing limit, factor and power that tune the inherited tracker for hands.
 */
#include "sdk/detectors/vq_hand_track.h"

namespace vqailib {

VQHandTrack::VQHandTrack(float expand_ratio) : TrackMat(expand_ratio) {
    smooth_limit_ = 0.8f;
    smooth_factor_ = 0.4f;
    smooth_power_ = 1.0f;
}

VQHandTrack::~VQHandTrack() = default;

}  // namespace vqailib
