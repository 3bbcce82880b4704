/*
 * Returns an empty description whatever id and size were set.
 */
#include "template/facade/texture.h"

std::string Texture::description() const {
    return std::string();
}
