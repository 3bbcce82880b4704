/*
 * Turns small integers into names and back for the string converters. Reading tries the map first,
 * then a hand-written decimal parser that skips Unicode white space, clamps to int32 and reports
 * unreadable text as INT32_MIN.
 */
#include "template/model/zuf_serialization_helper.h"

#include <climits>

namespace {

// Length of the white space or line break starting at `i` (ASCII, U+0085,
// U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 in
// UTF-8), 0 when there is none.
std::size_t spaceAt(const std::string& s, std::size_t i) {
    // Yields 0 past the end, so a sequence cut off by the end of the string matches nothing. The
    // cast matters where char is signed: 0xC2 would otherwise compare as a negative number.
    const auto byte = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    const unsigned c = byte(i);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    if (c == 0xC2 && (byte(i + 1) == 0x85 || byte(i + 1) == 0xA0)) return 2;
    if (c == 0xE1 && byte(i + 1) == 0x9A && byte(i + 2) == 0x80) return 3;
    if (c == 0xE2 && byte(i + 1) == 0x80) {
        const unsigned t = byte(i + 2);
        if ((t >= 0x80 && t <= 0x8A) || t == 0xA8 || t == 0xA9 || t == 0xAF) return 3;
    }
    if (c == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) == 0x9F) return 3;
    if (c == 0xE3 && byte(i + 1) == 0x80 && byte(i + 2) == 0x80) return 3;
    return 0;
}

std::size_t skipSpace(const std::string& s, std::size_t i) {
    while (std::size_t n = spaceAt(s, i)) i += n;
    return i;
}

}  // namespace

std::string ZUFSerializationHelper::intToString(std::int32_t value, const ZUFConversionMap& convertionMap) {
    auto it = convertionMap.find(value);
    if (it != convertionMap.end() && !it->second.empty()) return it->second;
    return std::to_string(value);
}

std::int32_t ZUFSerializationHelper::intFromString(const std::string& text, const ZUFConversionMap& convertionMap) {
    // Names win over digits: with {5, "7"} in the map, "7" gives 5.
    for (const auto& entry : convertionMap) {
        if (entry.second == text) return static_cast<std::int32_t>(entry.first);
    }
    std::size_t i = skipSpace(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digitsBegin = i;
    std::int64_t magnitude = 0;  // saturates just past the int32 range
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Growth stops once the value passes INT32_MAX, so it stays at or below 21474836479 and
        // cannot overflow int64. The loop still consumes the remaining digits: "99999999999" stops
        // at 9999999999 and is clamped to 2147483647 below.
        if (magnitude <= INT32_MAX) magnitude = magnitude * 10 + (text[i] - '0');
    }
    // Rejects text without digits, such as "" or "-", and text with a remainder, such as "12px".
    if (i == digitsBegin || skipSpace(text, i) != text.size()) return INT32_MIN;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}
