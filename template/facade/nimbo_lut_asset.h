/*
 * Pairs the path of a lookup table with an intensity; the path is only stored, not opened or
 * checked here.
 */
#ifndef TEMPLATE_FACADE_NIMBO_LUT_ASSET_H_
#define TEMPLATE_FACADE_NIMBO_LUT_ASSET_H_

// A colour lookup table to put into a slot.

#include <string>
#include <utility>

#include "platform/foundation/ns_object.h"

class NimboLUTAsset : public NSObject {
public:
    const std::string& path() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }
    float intensity() const { return intensity_; }
    void setIntensity(float intensity) { intensity_ = intensity; }

private:
    std::string path_;
    // Starts at 0, so setting the path alone leaves the intensity at 0.
    float intensity_ = 0.0f;
};

#endif  // TEMPLATE_FACADE_NIMBO_LUT_ASSET_H_
