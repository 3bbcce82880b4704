#ifndef PLATFORM_FOUNDATION_JSON_SERIALIZATION_H_
#define PLATFORM_FOUNDATION_JSON_SERIALIZATION_H_

// JSON text and CBOR bytes <-> nlohmann::json for untrusted input: nothing
// throws, and nesting is bounded so that a hostile document cannot exhaust
// the stack of the readers that walk it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace foundation {

class JSONSerialization {
public:
    // Deepest nesting of arrays and objects accepted; a top-level object is 1.
    static constexpr int kMaxDepth = 128;

    // Parsed value, or a discarded value (is_discarded()) when the text does
    // not parse or nests deeper than kMaxDepth.
    static nlohmann::json JSONObjectWithData(std::string_view text);
    // Same for CBOR bytes.
    static nlohmann::json JSONObjectWithCBOR(const std::uint8_t* data, std::size_t size);
    // Compact text; invalid UTF-8 in strings is replaced, so this never throws.
    static std::string dataWithJSONObject(const nlohmann::json& value);
    // True when `value` nests no deeper than kMaxDepth.
    static bool isWithinDepth(const nlohmann::json& value);
};

}  // namespace foundation

#endif  // PLATFORM_FOUNDATION_JSON_SERIALIZATION_H_
