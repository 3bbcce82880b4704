#ifndef TEMPLATE_FACADE_NIMBO_VIDEO_CLIP_H_
#define TEMPLATE_FACADE_NIMBO_VIDEO_CLIP_H_

// A video clip (type 0) at normal speed and full volume.

#include <utility>

#include "platform/coremedia/cm_time.h"
#include "template/facade/nimbo_clip_asset.h"
#include "template/facade/nimbo_facade_types.h"

class NimboVideoClip : public NimboClipAsset {
public:
    NimboVideoClip() { setType(0); }

    // All zero (an invalid time) until set.
    CMTime startOffset() const { return startOffset_; }
    void setStartOffset(CMTime startOffset) { startOffset_ = startOffset; }
    float speed() const { return speed_; }
    void setSpeed(float speed) { speed_ = speed; }
    float volume() const { return volume_; }
    void setVolume(float volume) { volume_ = volume; }
    // Volume ramps; nil until set.
    const NimboArray& volumeEffects() const { return volumeEffects_; }
    void setVolumeEffects(NimboArray volumeEffects) { volumeEffects_ = std::move(volumeEffects); }

private:
    CMTime startOffset_;
    float speed_ = 1.0f;
    float volume_ = 1.0f;
    NimboArray volumeEffects_;
};

#endif  // TEMPLATE_FACADE_NIMBO_VIDEO_CLIP_H_
