/*
 * Answers the movie-editing calls with fixed results and keeps no state. Setters drop their
 * arguments and getters do not look at earlier calls, so the order of calls makes no difference.
 */
#include "template/facade/nimbo_movie_controller.h"

std::shared_ptr<NSObject> NimboMovieController::getLUTPlaceHolders() const {
    return nullptr;
}

std::shared_ptr<NSObject> NimboMovieController::getClipPlaceHolders() const {
    return nullptr;
}

// Neither pointer is copied, so the call does not extend the life of the clips.
void NimboMovieController::setClipAssets(const std::shared_ptr<NSObject>& /*clipAssets*/,
                                         const std::shared_ptr<NSObject>& /*backgroundEffectPath*/) {}

std::shared_ptr<NSObject> NimboMovieController::getClipInfos() const {
    return nullptr;
}

std::shared_ptr<NSObject> NimboMovieController::getTextTimeRanges() const {
    return nullptr;
}

std::shared_ptr<NSObject> NimboMovieController::getBoundsTrackTimeRanges() const {
    return nullptr;
}

void NimboMovieController::replaceLUTAsset(const std::shared_ptr<NSObject>& /*lutAsset*/,
                                           const std::shared_ptr<NSObject>& /*key*/) {}

CMTime NimboMovieController::duration() const {
    // A caller that divides by the duration, for instance to work out progress, must handle zero
    // first.
    return kCMTimeZero;
}

void NimboMovieController::setupMediasTotalDurationLimitationStatus(bool /*limited*/) {}

bool NimboMovieController::getMediasTotalDurationLimitationStatus() const {
    // Stays false even after the setup call above was given true.
    return false;
}

void NimboMovieController::setRenderMediaSize(int32_t /*width*/, int32_t /*height*/) {}
