#include "template/facade/nimbo_face_origin_data_model.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "platform/foundation/json_serialization.h"

namespace {

// Leading numeric part of a string, as a string's own number value reads it:
// white space skipped, then a decimal number; 0 when there is none. A value
// beyond the double range is an infinity (or 0 for a tiny one).
double LeadingNumber(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Only digits or a point may start the number: no "inf", "nan" or hex.
    if (at >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '.')) return 0.0;
    const char* first = text.data() + at;
    const char* last = text.data() + text.size();
    double value = 0.0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        const std::string_view number(first, static_cast<size_t>(result.ptr - first));
        const size_t exponent = number.find_first_of("eE");
        const bool tiny = exponent != std::string_view::npos && exponent + 1 < number.size() && number[exponent + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

// A field's number: JSON number, boolean or numeric string; else 0.
double NumberOf(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return 0.0;
    const nlohmann::json& value = *found;
    if (value.is_number()) return value.get<double>();
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_string()) return LeadingNumber(value.get_ref<const std::string&>());
    return 0.0;
}

// Truncated toward zero and held within the int32 range; NaN is 0.
int32_t SaturatedInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Least magnitude that rounds to a float infinity: the largest float plus
// half its last place.
constexpr double kFloatOverflow = 0x1.ffffffp127;

// Nearest float; 0 for NaN, an infinity or a value that rounds beyond the
// float range. JSON has no form for a float that is not finite, so a record
// never holds one it could not write back as itself.
float FiniteFloat(double value) {
    if (!(std::fabs(value) < kFloatOverflow)) return 0.0f;
    return static_cast<float>(value);
}

std::optional<nlohmann::json> ArrayOf(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array()) return std::nullopt;
    return *found;
}

nlohmann::json Parse(const std::vector<uint8_t>& data) {
    return foundation::JSONSerialization::JSONObjectWithData(
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

}  // namespace

NimboFaceOriginDataModel NimboFaceOriginDataModel::initWithDictionary(const nlohmann::json& dictionary) {
    NimboFaceOriginDataModel record;
    if (!dictionary.is_object()) return record;
    record.trace_id = SaturatedInt32(NumberOf(dictionary, "trace_id"));
    record.pitch = FiniteFloat(NumberOf(dictionary, "pitch"));
    record.yaw = FiniteFloat(NumberOf(dictionary, "yaw"));
    record.roll = FiniteFloat(NumberOf(dictionary, "roll"));
    record.cls = FiniteFloat(NumberOf(dictionary, "cls"));
    record.facePoint = ArrayOf(dictionary, "facePoint");
    record.facePointVisible = ArrayOf(dictionary, "facePointVisible");
    return record;
}

NimboFaceOriginDataModel NimboFaceOriginDataModel::initWithData(const std::vector<uint8_t>& data) {
    return initWithDictionary(Parse(data));
}

std::vector<NimboFaceOriginDataModel> NimboFaceOriginDataModel::arrayWithData(const std::vector<uint8_t>& data) {
    std::vector<NimboFaceOriginDataModel> records;
    const nlohmann::json parsed = Parse(data);
    if (!parsed.is_array()) return records;
    for (const auto& element : parsed) {
        if (element.is_object()) records.push_back(initWithDictionary(element));
    }
    return records;
}

nlohmann::json NimboFaceOriginDataModel::encodeToDictionary() const {
    nlohmann::json dictionary = nlohmann::json::object();
    dictionary["trace_id"] = trace_id;
    // A float widened to double prints with enough digits to read back as the
    // same float; one that is not finite (set by the caller) is written as 0.
    dictionary["pitch"] = static_cast<double>(FiniteFloat(pitch));
    dictionary["yaw"] = static_cast<double>(FiniteFloat(yaw));
    dictionary["roll"] = static_cast<double>(FiniteFloat(roll));
    dictionary["cls"] = static_cast<double>(FiniteFloat(cls));
    if (facePoint) dictionary["facePoint"] = *facePoint;
    if (facePointVisible) dictionary["facePointVisible"] = *facePointVisible;
    return dictionary;
}

std::vector<uint8_t> NimboFaceOriginDataModel::encode() const {
    const std::string text = foundation::JSONSerialization::dataWithJSONObject(encodeToDictionary());
    return std::vector<uint8_t>(text.begin(), text.end());
}
