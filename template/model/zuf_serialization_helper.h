#ifndef TEMPLATE_MODEL_ZUF_SERIALIZATION_HELPER_H_
#define TEMPLATE_MODEL_ZUF_SERIALIZATION_HELPER_H_

// Small integer <-> name through a value-to-name map, with a decimal fallback.

#include <cstdint>
#include <map>
#include <string>

// Value -> name; every name non-empty and distinct.
using ZUFConversionMap = std::map<std::int64_t, std::string>;

class ZUFSerializationHelper {
public:
    ZUFSerializationHelper() = delete;

    // The value's name in the map; its decimal text when it has none (or an
    // empty one).
    static std::string intToString(std::int32_t value, const ZUFConversionMap& convertionMap);
    // The first value (smallest key) named exactly `text`; else `text` read as a
    // whole decimal with white space around it allowed and the result clamped to
    // the int32 range; else INT32_MIN.
    static std::int32_t intFromString(const std::string& text, const ZUFConversionMap& convertionMap);
};

#endif  // TEMPLATE_MODEL_ZUF_SERIALIZATION_HELPER_H_
