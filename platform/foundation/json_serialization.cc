/*
 * Reads JSON text and CBOR into nlohmann values under limits on nesting and declared size, writes
 * values back as text, and checks the depth of values already built. Both readers share one path:
 * parser events pass through a guard that counts open containers and then forwards them to the
 * library's DOM builder. Failed input comes back as a discarded value, not as an exception.
 */
#include "platform/foundation/json_serialization.h"

namespace foundation {

namespace {

using json = nlohmann::json;

// Builds the value like nlohmann's own parser, but stops at the first
// container past the depth limit and at a declared length the input cannot
// hold, so a crafted document never recurses deep or asks for a huge block.
class BoundedDomBuilder final : public nlohmann::json_sax<json> {
public:
    BoundedDomBuilder(json& result, std::size_t inputSize) : dom_(result, false), inputSize_(inputSize) {}

    bool null() override { return dom_.null(); }
    bool boolean(bool v) override { return dom_.boolean(v); }
    bool number_integer(number_integer_t v) override { return dom_.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) override { return dom_.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& s) override { return dom_.number_float(v, s); }
    bool string(string_t& v) override { return dom_.string(v); }
    bool binary(binary_t&) override { return false; }  // no model value is raw bytes
    bool key(string_t& v) override { return dom_.key(v); }
    // enter runs first, so a refused container never reaches the DOM builder. The matching end
    // call lowers depth_ again, so only open containers count: [[],[]] peaks at 2, not 3.
    bool start_object(std::size_t n) override { return enter(n) && dom_.start_object(n); }
    bool end_object() override { --depth_; return dom_.end_object(); }
    bool start_array(std::size_t n) override { return enter(n) && dom_.start_array(n); }
    bool end_array() override { --depth_; return dom_.end_array(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool enter(std::size_t declared) {
        // The value -1 means the length is not known in advance, as in JSON text. Otherwise each
        // element takes at least one byte of input, so a 9-byte CBOR document declaring 1000
        // elements is refused here.
        if (declared != static_cast<std::size_t>(-1) && declared > inputSize_) return false;
        return ++depth_ <= JSONSerialization::kMaxDepth;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::size_t inputSize_;
    int depth_ = 0;
};

template <typename Input>
json parseBounded(Input first, Input last, std::size_t size, nlohmann::json::input_format_t format) {
    json result;
    BoundedDomBuilder builder(result, size);
    // The final true makes the parse strict, so leftover input after the value is an error. On
    // failure the partly built result is dropped.
    if (!json::sax_parse(first, last, &builder, format, true)) return json(json::value_t::discarded);
    return result;
}

bool depthAtMost(const json& value, int remaining) {
    if (!value.is_structured()) return true;
    // Empty containers count as a level too, as they do in enter: with remaining 1, [1] passes but
    // [[]] fails. Stopping here also bounds this function's own recursion.
    if (remaining == 0) return false;
    for (const auto& element : value) {
        if (!depthAtMost(element, remaining - 1)) return false;
    }
    return true;
}

}  // namespace

json JSONSerialization::JSONObjectWithData(std::string_view text) {
    return parseBounded(text.data(), text.data() + text.size(), text.size(), json::input_format_t::json);
}

json JSONSerialization::JSONObjectWithCBOR(const std::uint8_t* data, std::size_t size) {
    if (!data) return json(json::value_t::discarded);
    return parseBounded(data, data + size, size, json::input_format_t::cbor);
}

std::string JSONSerialization::dataWithJSONObject(const json& value) {
    // Output is compact and leaves non-ASCII characters unescaped. The replace handler turns
    // invalid UTF-8 into the replacement character, where the default handler would throw.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool JSONSerialization::isWithinDepth(const json& value) { return depthAtMost(value, kMaxDepth); }

}  // namespace foundation
