#ifndef SDK_DETECTORS_VQ_HAND_TRACK_H_
#define SDK_DETECTORS_VQ_HAND_TRACK_H_

#include "sdk/framework/track_mat.h"

namespace vqailib {

// The box tracker tuned for hands: corners follow a move at 40 % per 1/32 of
// the crop size, linearly, up to 80 %.
class VQHandTrack : public TrackMat {
public:
    explicit VQHandTrack(float expand_ratio);
    ~VQHandTrack() override;
};

}  // namespace vqailib

#endif  // SDK_DETECTORS_VQ_HAND_TRACK_H_
