/*
 * Describes one slot by its key, together with a table path and an intensity. The fields are plain
 * storage: changing the key leaves the path and intensity as they were.
 */
#ifndef TEMPLATE_FACADE_NIMBO_LUT_PLACE_HOLDER_H_
#define TEMPLATE_FACADE_NIMBO_LUT_PLACE_HOLDER_H_

// A slot of a template that takes a colour lookup table.

#include <string>
#include <utility>

#include "platform/foundation/ns_object.h"

class NimboLUTPlaceHolder : public NSObject {
public:
    const std::string& key() const { return key_; }
    void setKey(std::string key) { key_ = std::move(key); }
    const std::string& path() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }
    float intensity() const { return intensity_; }
    // Stored as given, with no clamping, so a reader must handle values outside its range.
    void setIntensity(float intensity) { intensity_ = intensity; }

private:
    std::string key_;
    std::string path_;
    float intensity_ = 0.0f;
};

#endif  // TEMPLATE_FACADE_NIMBO_LUT_PLACE_HOLDER_H_
