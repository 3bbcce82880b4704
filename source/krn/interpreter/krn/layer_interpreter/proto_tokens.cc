/*
 * Turns the text tokens of a layer line into numbers and lists, and writes values back as tokens.
 * The Read methods advance one shared index and hand the text to the static Parse functions, which
 * clamp or fall back to 0 rather than report an error. Plain lists fill missing values with 0,
 * while the required lists report a short line. The float writer checks its own text with
 * ParseFloat, so a change to the parser can change what is written.
 */
#include "krn/interpreter/krn/layer_interpreter/proto_tokens.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <system_error>
#include <utility>

#include "krn/utils/data_type_utils.h"

namespace krni {

namespace {

// Skips leading white space and one sign; returns whether it was a minus.
bool SkipSpaceAndSign(const char*& p, const char* end) {
    // The cast matters: isspace is undefined for a negative char, which a non-ASCII byte can be.
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    return negative;
}

// Value of a token that from_chars finds out of range: infinity for a large
// magnitude, 0 for a tiny one (what strtof gives).
float OutOfRangeValue(const char* begin, const char* end) {
    // Tried again as a double, whose range is wider: 1e40 fits there and becomes infinity, 1e-50
    // fits and rounds to 0.
    double value = 0.0;
    auto result  = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ec == std::errc()) {
        if (std::fabs(value) > std::numeric_limits<float>::max()) {
            return std::numeric_limits<float>::infinity();
        }
        return static_cast<float>(value);
    }
    // Out of range for a double too, so the exponent's sign decides: 1e-400 gives 0, 1e400
    // infinity.
    const char* exponent = std::find_if(begin, end, [](char c) { return c == 'e' || c == 'E'; });
    const bool tiny      = exponent + 1 < end && exponent[1] == '-';
    return tiny ? 0.0f : std::numeric_limits<float>::infinity();
}

}  // namespace

int64_t ProtoTokenReader::ParseInt64(const std::string& token) {
    const char* p       = token.data();
    const char* end     = p + token.size();
    const bool negative = SkipSpaceAndSign(p, end);
    // Magnitudes are gathered as unsigned and clamped to one past INT64_MAX,
    // which is INT64_MIN's magnitude.
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1;
    uint64_t value       = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        // The test comes before the multiplication, so the product cannot wrap. Once value is at
        // limit, further digits keep it there.
        value                = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    if (negative) {
        // The magnitude of INT64_MIN does not fit int64_t, so it cannot be cast and negated like
        // the others.
        return value == limit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(value);
    }
    return value == limit ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(value);
}

int ProtoTokenReader::ParseInt(const std::string& token) {
    return DataTypeUtils::SaturateCast(ParseInt64(token));
}

float ProtoTokenReader::ParseFloat(const std::string& token) {
    const char* p       = token.data();
    const char* end     = p + token.size();
    const bool negative = SkipSpaceAndSign(p, end);
    // One sign is already taken and from_chars accepts a minus itself, so without this test --5
    // would read as 5.
    if (p < end && (*p == '+' || *p == '-')) {
        return 0.0f;
    }
    float value = 0.0f;
    auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // ptr is just past the number, so text behind it cannot mislead the search for the
        // exponent.
        const char* stop = result.ptr;
        value            = OutOfRangeValue(p, stop);
    } else if (result.ec != std::errc()) {
        return 0.0f;
    }
    return negative ? -value : value;
}

int ProtoTokenReader::ReadInt(int absent) {
    if (!HasNext()) {
        return absent;
    }
    return ParseInt(tokens_[index_++]);
}

int64_t ProtoTokenReader::ReadInt64(int64_t absent) {
    if (!HasNext()) {
        return absent;
    }
    return ParseInt64(tokens_[index_++]);
}

float ProtoTokenReader::ReadFloat(float absent) {
    if (!HasNext()) {
        return absent;
    }
    return ParseFloat(tokens_[index_++]);
}

std::string ProtoTokenReader::ReadString(const std::string& absent) {
    if (!HasNext()) {
        return absent;
    }
    return tokens_[index_++];
}

// A count of 1000000 with 3 tokens left is cut to 4096; 5000 with 6000 left stays 5000. A negative
// count passes through, and the callers' loops then read nothing.
int ProtoTokenReader::ListLimit(int count) const { return std::min(count, std::max(kMaxListSize, Remaining())); }

std::vector<int> ProtoTokenReader::ReadInts(int count) {
    std::vector<int> values;
    const int limit = ListLimit(count);
    for (int i = 0; i < limit; ++i) {
        values.push_back(ReadInt(0));
    }
    return values;
}

std::vector<float> ProtoTokenReader::ReadFloats(int count) {
    std::vector<float> values;
    const int limit = ListLimit(count);
    for (int i = 0; i < limit; ++i) {
        values.push_back(ReadFloat(0.0f));
    }
    return values;
}

std::vector<int> ProtoTokenReader::ReadIntList() { return ReadInts(ReadInt(0)); }

std::vector<float> ProtoTokenReader::ReadFloatList() { return ReadFloats(ReadInt(0)); }

template <typename T, typename Read>
bool ProtoTokenReader::ReadRequiredList(std::vector<T>& values, Read read) {
    if (!HasNext()) {
        return false;
    }
    const int count = ReadInt();
    // Count 3 with 2 tokens left fails here, with the count token already consumed. A negative
    // count passes and gives an empty list.
    if (count > Remaining()) {
        return false;
    }
    std::vector<T> read_values;
    for (int i = 0; i < count; ++i) {
        read_values.push_back(read(*this));
    }
    values = std::move(read_values);
    return true;
}

bool ProtoTokenReader::ReadRequiredIntList(std::vector<int>& values) {
    return ReadRequiredList(values, [](ProtoTokenReader& reader) { return reader.ReadInt(); });
}

bool ProtoTokenReader::ReadRequiredFloatList(std::vector<float>& values) {
    return ReadRequiredList(values, [](ProtoTokenReader& reader) { return reader.ReadFloat(); });
}

void WriteProtoToken(std::ostream& output, float value) {
    std::ostringstream text;
    // The trial text takes over the output's formatting, so what is tested is what gets written.
    text.copyfmt(output);
    text << value;
    // 0.1f prints as 0.1 and reads back equal. One third prints as 0.333333, reads back different
    // and goes out with 9 digits as 0.333333343. NaN equals nothing, so non-finite values bypass
    // the comparison.
    if (!std::isfinite(value) || ProtoTokenReader::ParseFloat(text.str()) == value) {
        output << text.str() << ' ';
        return;
    }
    const std::streamsize precision = output.precision(std::numeric_limits<float>::max_digits10);
    output << value << ' ';
    // Put back so that later tokens keep the stream's usual number of digits.
    output.precision(precision);
}

void WriteUnevenEndPads(std::ostream& output, const std::vector<int>& pads, int axes) {
    bool uneven = false;
    for (int axis = 0; axis < axes; ++axis) {
        // One uneven axis is enough to write the ends of all: {2, 2, 1, 3} adds 3 2.
        uneven = uneven || EntryOr(pads, 2 * axis, 0) != EntryOr(pads, 2 * axis + 1, 0);
    }
    if (!uneven) {
        return;
    }
    for (int axis = axes - 1; axis >= 0; --axis) {
        WriteProtoToken(output, EntryOr(pads, 2 * axis + 1, 0));
    }
}

void ReadUnevenEndPads(ProtoTokenReader& reader, std::vector<int>& pads, int axes) {
    // All or nothing: with fewer tokens than axes none is consumed and pads keeps the ends the
    // caller set.
    if (reader.Remaining() < axes || pads.size() < 2 * static_cast<size_t>(axes)) {
        return;
    }
    for (int axis = axes - 1; axis >= 0; --axis) {
        pads[2 * axis + 1] = reader.ReadInt();
    }
}

}  // namespace krni
