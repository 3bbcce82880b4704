#ifndef TEMPLATE_FACADE_TEXTURE_H_
#define TEMPLATE_FACADE_TEXTURE_H_

// A texture of the engine: its id and size.
// Every method without a comment of its own answers the empty value of its
// result (null, false, 0, an empty string) or does nothing: the rendering
// engine behind this facade is absent from this library.

#include <cstdint>
#include <string>

#include "platform/foundation/ns_object.h"

class Texture : public NSObject {
public:
    int64_t id() const { return id_; }
    void setId(int64_t id) { id_ = id; }
    int64_t width() const { return width_; }
    void setWidth(int64_t width) { width_ = width; }
    int64_t height() const { return height_; }
    void setHeight(int64_t height) { height_ = height; }

    std::string description() const;

private:
    int64_t id_ = 0;
    int64_t width_ = 0;
    int64_t height_ = 0;
};

#endif  // TEMPLATE_FACADE_TEXTURE_H_
