/*
 * Stores a width and a height as 64-bit integers, both 0 in a new object, with JSON and archive
 * support inherited from ZUFSerializable.
 */
#ifndef TEMPLATE_MODEL_ZUF_SIZE_H_
#define TEMPLATE_MODEL_ZUF_SIZE_H_

// Integer size.

#include <cstdint>

#include "template/model/zuf_serializable.h"

#define ZUF_SIZE_PROPERTIES(P) \
    P(std::int64_t, width, Width, 0)    \
    P(std::int64_t, height, Height, 0)

class ZUFSize : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_SIZE_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_SIZE_H_
