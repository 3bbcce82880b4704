/*
 * Stores a path with an integer weight, empty and 0 in a new object; fractional weights have no
 * place in this type.
 */
#ifndef TEMPLATE_MODEL_ZUF_SOURCE_H_
#define TEMPLATE_MODEL_ZUF_SOURCE_H_

// A weighted source path.

#include <cstdint>
#include <string>

#include "template/model/zuf_serializable.h"

#define ZUF_SOURCE_PROPERTIES(P) \
    P(std::string, path, Path, "")      \
    P(std::int64_t, weight, Weight, 0)

class ZUFSource : public ZUFSerializable {
    JSONMODEL_DECLARE(ZUF_SOURCE_PROPERTIES)
};

#endif  // TEMPLATE_MODEL_ZUF_SOURCE_H_
