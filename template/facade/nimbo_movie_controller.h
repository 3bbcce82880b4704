#ifndef TEMPLATE_FACADE_NIMBO_MOVIE_CONTROLLER_H_
#define TEMPLATE_FACADE_NIMBO_MOVIE_CONTROLLER_H_

// Edits a movie an engine renders: clips, lookup tables, text and tracking
// time ranges, and the total-duration limit.
// Every method without a comment of its own answers the empty value of its
// result (null, false, 0, an empty string) or does nothing: the rendering
// engine behind this facade is absent from this library.

#include <cstdint>
#include <memory>

#include "platform/coremedia/cm_time.h"
#include "template/facade/nimbo_controller.h"

class NimboMovieController : public NimboController {
public:
    // Placeholders and clips.
    std::shared_ptr<NSObject> getLUTPlaceHolders() const;
    std::shared_ptr<NSObject> getClipPlaceHolders() const;
    void setClipAssets(const std::shared_ptr<NSObject>& clipAssets,
                       const std::shared_ptr<NSObject>& backgroundEffectPath);
    std::shared_ptr<NSObject> getClipInfos() const;
    std::shared_ptr<NSObject> getTextTimeRanges() const;
    std::shared_ptr<NSObject> getBoundsTrackTimeRanges() const;
    void replaceLUTAsset(const std::shared_ptr<NSObject>& lutAsset, const std::shared_ptr<NSObject>& key);

    // Time and size.
    // Zero time: value 0, timescale 1, valid.
    CMTime duration() const;
    void setupMediasTotalDurationLimitationStatus(bool limited);
    bool getMediasTotalDurationLimitationStatus() const;
    void setRenderMediaSize(int32_t width, int32_t height);
};

#endif  // TEMPLATE_FACADE_NIMBO_MOVIE_CONTROLLER_H_
