/*
 * Reads, writes, copies, compares and archives model objects by walking the property table of
 * their class and switching on each property's kind. Reading runs from makeFrom, which creates an
 * object, to assign, which converts one value and goes back to makeFrom for nested objects; the
 * Source flag selects document or archive rules along the way. Writing is split the same way
 * between writeProperty and archiveProperty. The recursion counts no depth itself, so the entry
 * points taking JSON or bytes check the depth, or parse through JSONSerialization, before they
 * descend.
 */
#include "platform/jsonmodel/json_model_mapper.h"

#include <charconv>
#include <cfloat>
#include <cmath>

#include "platform/foundation/json_serialization.h"
#include "platform/foundation/keyed_archiver.h"

namespace jsonmodel {

namespace {

using json = nlohmann::json;
using foundation::JSONSerialization;

// The cast is unchecked: T must be the type that p.at() really points to, which callers settle by
// switching on p.kind first.
template <typename T>
T& fieldOf(const Property& p, Model& owner) {
    return *static_cast<T*>(p.at(owner));
}
template <typename T>
const T& fieldOf(const Property& p, const Model& owner) {
    return *static_cast<const T*>(p.at(owner));
}

bool readInt64(const json& v, std::int64_t& out) {
    switch (v.type()) {
        case json::value_t::number_integer: out = v.get<std::int64_t>(); return true;
        case json::value_t::number_unsigned: {
            // The parser stores non-negative integers as unsigned, so ordinary positive numbers
            // arrive here. 9223372036854775807 fits; one more is refused instead of wrapping to a
            // negative value.
            const std::uint64_t u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(INT64_MAX)) return false;
            out = static_cast<std::int64_t>(u);
            return true;
        }
        default: return false;
    }
}

// An integer, or a float truncated toward zero, within the int64 range.
bool readInteger(const json& v, std::int64_t& out) {
    if (!v.is_number_float()) return readInt64(v, out);
    const double d = v.get<double>();
    // 2^63 is exact as a double while INT64_MAX is not, hence the strict upper bound. Written as a
    // negated conjunction, the test also refuses NaN, whose comparisons are all false. -2.7 passes
    // and becomes -2.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
    out = static_cast<std::int64_t>(d);
    return true;
}

// Lenient assignment of one value to one property; false leaves it as it was.
enum class Source { Json, Archive };
// Declared ahead because the readers are mutually recursive: makeFrom fills an object through
// assign, which calls makeFrom for nested ones.
bool assign(const Property& p, Model& owner, const json& v, Source source);

bool readObjectInto(Model& object, const json& dictionary);
std::shared_ptr<Model> decodeArchived(const ClassInfo& declared, const json& archive);

// An archive names its own class, so `declared` is just a bound there; a document lets chooseClass
// pick from the dictionary's content. When the transform hook refuses, the partly filled object is
// discarded whole.
std::shared_ptr<Model> makeFrom(const ClassInfo& declared, const json& v, Source source) {
    if (source == Source::Archive) return decodeArchived(declared, v);
    if (!v.is_object()) return nullptr;
    std::shared_ptr<Model> object = declared.chooseClass(v).create();
    return readObjectInto(*object, v) ? object : nullptr;
}

// Typed containers are filtered, not refused: for StringArray, ["a", 1, "b"] is stored as ["a",
// "b"] and counts as assigned. A value of the wrong outer kind returns false before the field is
// touched. Any, Dictionary and Array leave the switch and are stored unfiltered.
bool assignJson(const Property& p, Model& owner, const json& v) {
    switch (p.shape) {
        case JsonShape::Any: break;
        case JsonShape::Dictionary:
            if (!v.is_object()) return false;
            break;
        case JsonShape::Array: if (!v.is_array()) return false; break;
        case JsonShape::NumberArray:
        case JsonShape::StringArray:
        case JsonShape::ArrayOfArrays: {
            if (!v.is_array()) return false;
            json kept = json::array();
            for (const auto& e : v) {
                const bool fits = p.shape == JsonShape::NumberArray   ? e.is_number()
                                  : p.shape == JsonShape::StringArray ? e.is_string()
                                                                      : e.is_array();
                if (fits) kept.push_back(e);
            }
            fieldOf<json>(p, owner) = std::move(kept);
            return true;
        }
        case JsonShape::NumberDictionary:
        case JsonShape::StringDictionary: {
            if (!v.is_object()) return false;
            json kept = json::object();
            const bool numbers = p.shape == JsonShape::NumberDictionary;
            for (const auto& [key, e] : v.items()) {
                if (numbers ? e.is_number() : e.is_string()) kept[key] = e;
            }
            fieldOf<json>(p, owner) = std::move(kept);
            return true;
        }
    }
    fieldOf<json>(p, owner) = v;
    return true;
}

bool assign(const Property& p, Model& owner, const json& v, Source source) {
    switch (p.kind) {
        case PropertyKind::Bool:
            if (v.is_boolean()) {
                fieldOf<bool>(p, owner) = v.get<bool>();
                return true;
            }
            // is_number_integer() holds for unsigned values too, so the inner test picks the
            // getter that matches the stored type. 2 becomes true and 0 false, while 1.0 is a
            // float and does not fit.
            if (v.is_number_integer()) {
                fieldOf<bool>(p, owner) = v.is_number_unsigned() ? v.get<std::uint64_t>() != 0 : v.get<std::int64_t>() != 0;
                return true;
            }
            return false;
        case PropertyKind::Int32: {
            std::int64_t value = 0;
            // Truncation happens before the range test: 2147483647.9 is stored as 2147483647,
            // while 2147483648 is refused.
            if (!readInteger(v, value) || value < INT32_MIN || value > INT32_MAX) return false;
            fieldOf<std::int32_t>(p, owner) = static_cast<std::int32_t>(value);
            return true;
        }
        case PropertyKind::Int64: {
            std::int64_t value = 0;
            // In a document a converted property takes a string or a true integer, but no float.
            // An archive holds the raw number, so the converter is bypassed.
            if (p.converter && source == Source::Json) {
                if (v.is_string()) {
                    fieldOf<std::int64_t>(p, owner) = p.converter->fromString(v.get_ref<const std::string&>());
                    return true;
                }
                if (!readInt64(v, value)) return false;
            } else if (!readInteger(v, value)) {
                return false;
            }
            fieldOf<std::int64_t>(p, owner) = value;
            return true;
        }
        case PropertyKind::Float: {
            if (!v.is_number()) return false;
            const double d = v.get<double>();
            // Archives keep a float exactly, non-finite ones included.
            const bool fits = std::fabs(d) <= FLT_MAX || (source == Source::Archive && !std::isfinite(d));
            if (!fits) return false;
            fieldOf<float>(p, owner) = static_cast<float>(d);
            return true;
        }
        case PropertyKind::String:
            if (!v.is_string()) return false;
            fieldOf<std::string>(p, owner) = v.get<std::string>();
            return true;
        case PropertyKind::Json: return assignJson(p, owner, v);
        case PropertyKind::Object: {
            // The nested object is finished before set() runs, so a failure leaves the property as
            // it was.
            std::shared_ptr<Model> object = makeFrom(p.objects->elementClass(), v, source);
            if (!object) return false;
            p.objects->set(p.at(owner), std::move(object));
            return true;
        }
        case PropertyKind::ObjectArray: {
            if (!v.is_array()) return false;
            std::vector<std::shared_ptr<Model>> objects;
            objects.reserve(v.size());
            for (const auto& e : v) {
                // Unusable elements are skipped, so later ones move down an index. An array
                // without a usable element still reaches setAll, as an empty vector.
                if (auto object = makeFrom(p.objects->elementClass(), e, source)) objects.push_back(std::move(object));
            }
            p.objects->setAll(p.at(owner), objects);
            return true;
        }
    }
    return false;
}

bool readObjectInto(Model& object, const json& dictionary) {
    if (!dictionary.is_object()) return false;
    // Results of assign are ignored: one bad value does not fail the object, and only the hook,
    // run after the table so that it finds the fields assigned, decides the outcome. An explicit
    // null fits just a Json property of shape Any; elsewhere it acts like an absent key.
    object.modelClass().forEachProperty([&](const Property& p) {
        auto it = dictionary.find(p.key);
        if (it != dictionary.end()) assign(p, object, *it, Source::Json);
    });
    return object.modelCustomTransformFromDictionary(dictionary);
}

// Null stands for a missing or refused nested object, which toJSONObject leaves out, but also for
// a non-finite float, which it keeps as null.
json writeProperty(const Property& p, const Model& owner) {
    switch (p.kind) {
        case PropertyKind::Bool: return fieldOf<bool>(p, owner);
        case PropertyKind::Int32: return fieldOf<std::int32_t>(p, owner);
        case PropertyKind::Int64: {
            const std::int64_t value = fieldOf<std::int64_t>(p, owner);
            return p.converter ? json(p.converter->toString(value)) : json(value);
        }
        case PropertyKind::Float: return floatToJSON(fieldOf<float>(p, owner));
        case PropertyKind::String: return fieldOf<std::string>(p, owner);
        case PropertyKind::Json: return fieldOf<json>(p, owner);
        case PropertyKind::Object: {
            std::shared_ptr<Model> object = p.objects->get(p.at(owner));
            return object ? toJSONObject(*object) : json();
        }
        case PropertyKind::ObjectArray: return toJSONObject(p.objects->getAll(p.at(owner)));
    }
    return json();
}

template <typename T>
void copyAs(const Property& p, const Model& from, Model& to) {
    fieldOf<T>(p, to) = fieldOf<T>(p, from);
}

void copyProperty(const Property& p, const Model& from, Model& to) {
    switch (p.kind) {
        case PropertyKind::Bool: copyAs<bool>(p, from, to); break;
        case PropertyKind::Int32: copyAs<std::int32_t>(p, from, to); break;
        case PropertyKind::Int64: copyAs<std::int64_t>(p, from, to); break;
        case PropertyKind::Float: copyAs<float>(p, from, to); break;
        case PropertyKind::String: copyAs<std::string>(p, from, to); break;
        case PropertyKind::Json: copyAs<json>(p, from, to); break;
        case PropertyKind::Object: {
            std::shared_ptr<Model> object = p.objects->get(p.at(from));
            p.objects->set(p.at(to), object ? copyModel(*object) : nullptr);
            break;
        }
        case PropertyKind::ObjectArray: {
            std::vector<std::shared_ptr<Model>> objects = p.objects->getAll(p.at(from));
            // Pointers in this local vector are replaced by copies, so the source keeps its own
            // objects. Null elements hold their positions.
            for (auto& object : objects) {
                if (object) object = copyModel(*object);
            }
            p.objects->setAll(p.at(to), objects);
            break;
        }
    }
}

bool sameObject(const std::shared_ptr<Model>& a, const std::shared_ptr<Model>& b) {
    // Two nulls match and a single null does not. Past this line both pointers can be
    // dereferenced.
    if (!a || !b) return !a && !b;
    return a == b || isEqualModel(*a, *b);
}

bool equalProperty(const Property& p, const Model& a, const Model& b) {
    switch (p.kind) {
        case PropertyKind::Bool: return fieldOf<bool>(p, a) == fieldOf<bool>(p, b);
        case PropertyKind::Int32: return fieldOf<std::int32_t>(p, a) == fieldOf<std::int32_t>(p, b);
        case PropertyKind::Int64: return fieldOf<std::int64_t>(p, a) == fieldOf<std::int64_t>(p, b);
        case PropertyKind::Float: return fieldOf<float>(p, a) == fieldOf<float>(p, b);
        case PropertyKind::String: return fieldOf<std::string>(p, a) == fieldOf<std::string>(p, b);
        case PropertyKind::Json: return fieldOf<json>(p, a) == fieldOf<json>(p, b);
        case PropertyKind::Object: return sameObject(p.objects->get(p.at(a)), p.objects->get(p.at(b)));
        case PropertyKind::ObjectArray: {
            const auto left = p.objects->getAll(p.at(a));
            const auto right = p.objects->getAll(p.at(b));
            // Equal sizes are what makes right[i] valid below. Order counts, since elements are
            // compared by position.
            if (left.size() != right.size()) return false;
            for (std::size_t i = 0; i < left.size(); ++i) {
                if (!sameObject(left[i], right[i])) return false;
            }
            return true;
        }
    }
    return false;
}

// Recurses through encodeWithCoder and archiveProperty, so a nested object carries its own class
// name and can be rebuilt as a subclass of the property's declared class.
json archiveOf(const Model& object) {
    foundation::KeyedArchiver coder(object.modelClass().name);
    encodeWithCoder(object, coder);
    return coder.encodedObject();
}

// Archive values keep exact floats and raw integers; the JSON forms are for
// documents.
json archiveProperty(const Property& p, const Model& owner) {
    // Int64 skips the converter, and a float widens to double without loss, non-finite values
    // included. Kinds with a single form for both uses fall to writeProperty.
    switch (p.kind) {
        case PropertyKind::Int64: return fieldOf<std::int64_t>(p, owner);
        case PropertyKind::Float: return static_cast<double>(fieldOf<float>(p, owner));
        case PropertyKind::Object: {
            std::shared_ptr<Model> object = p.objects->get(p.at(owner));
            return object ? archiveOf(*object) : json();
        }
        case PropertyKind::ObjectArray: {
            json all = json::array();
            for (const auto& object : p.objects->getAll(p.at(owner))) {
                // Null elements are dropped, so an array holding some comes back shorter than it
                // was.
                if (object) all.push_back(archiveOf(*object));
            }
            return all;
        }
        default: return writeProperty(p, owner);
    }
}

void resetProperty(const Property& p, Model& owner) {
    switch (p.kind) {
        case PropertyKind::Bool: fieldOf<bool>(p, owner) = false; break;
        case PropertyKind::Int32: fieldOf<std::int32_t>(p, owner) = 0; break;
        case PropertyKind::Int64: fieldOf<std::int64_t>(p, owner) = 0; break;
        case PropertyKind::Float: fieldOf<float>(p, owner) = 0.0f; break;
        case PropertyKind::String: fieldOf<std::string>(p, owner).clear(); break;
        case PropertyKind::Json:
            // The empty value follows the shape, so a reader expecting an array or an object still
            // finds one; only Any resets to null.
            fieldOf<json>(p, owner) = p.shape == JsonShape::Any ? json()
                                      : p.shape == JsonShape::Dictionary || p.shape == JsonShape::NumberDictionary ||
                                              p.shape == JsonShape::StringDictionary
                                          ? json::object()
                                          : json::array();
            break;
        case PropertyKind::Object: p.objects->set(p.at(owner), nullptr); break;
        case PropertyKind::ObjectArray: p.objects->setAll(p.at(owner), {}); break;
    }
}

// The archive chooses the class, but only a registered one at or below `declared` is accepted, so
// the result can be treated as that type. A property that does not decode keeps its reset value
// and does not fail the object.
std::shared_ptr<Model> decodeArchived(const ClassInfo& declared, const json& archive) {
    const foundation::KeyedUnarchiver coder(archive);
    if (!coder.valid()) return nullptr;
    const ClassInfo* cls = ClassRegistry::find(coder.className());
    if (!cls || !cls->isSubclassOf(declared)) return nullptr;
    std::shared_ptr<Model> object = cls->create();
    // The result can be ignored: it is false only for an invalid coder, ruled out above.
    decodeWithCoder(*object, coder);
    return object;
}

}  // namespace

// Widening 0.6f directly would give about 0.6000000238, so the float is printed as its shortest
// text, "0.6", and that text is parsed as a double.
json floatToJSON(float value) {
    if (!std::isfinite(value)) return json();
    // Range first: casting a float beyond int32 is undefined.
    if (std::fabs(value) < 16777216.0f && value == static_cast<float>(static_cast<std::int32_t>(value))) {
        return static_cast<double>(value);
    }
    // The shortest text of a float fits well within 32 characters, so the conversion's error code
    // is not consulted.
    char text[32];
    auto end = std::to_chars(text, text + sizeof(text), value).ptr;
    double nearest = 0.0;
    std::from_chars(text, end, nearest);
    return nearest;
}

std::shared_ptr<Model> objectFromJSON(const ClassInfo& cls, const json& dictionary) {
    // The caller's value did not come through the bounded parser, so its depth is checked before
    // the recursion starts.
    if (!dictionary.is_object() || !JSONSerialization::isWithinDepth(dictionary)) return nullptr;
    return makeFrom(cls, dictionary, Source::Json);
}

std::shared_ptr<Model> objectFromJSONString(const ClassInfo& cls, std::string_view text) {
    const json parsed = JSONSerialization::JSONObjectWithData(text);
    // Text that fails to parse or nests too deep gives a discarded value, for which is_object() is
    // false.
    return parsed.is_object() ? makeFrom(cls, parsed, Source::Json) : nullptr;
}

json toJSONObject(const Model& object) {
    json dictionary = json::object();
    object.modelClass().forEachProperty([&](const Property& p) {
        json value = writeProperty(p, object);
        const bool absentObject = p.kind == PropertyKind::Object && value.is_null();
        if (!absentObject) dictionary[p.key] = std::move(value);
    });
    // The hook runs once the table is written, so it receives the complete dictionary. A refusal
    // becomes null, which an enclosing object or array then leaves out.
    if (!object.modelCustomTransformToDictionary(dictionary)) return json();
    return dictionary;
}

json toJSONObject(const std::vector<std::shared_ptr<Model>>& objects) {
    json all = json::array();
    for (const auto& object : objects) {
        if (!object) continue;
        json element = toJSONObject(*object);
        if (!element.is_null()) all.push_back(std::move(element));
    }
    return all;
}

std::string toJSONString(const Model& object) { return JSONSerialization::dataWithJSONObject(toJSONObject(object)); }

bool setFromJSON(Model& object, const json& dictionary) {
    if (!JSONSerialization::isWithinDepth(dictionary)) return false;
    return readObjectInto(object, dictionary);
}

bool setFromJSONString(Model& object, std::string_view text) {
    // A discarded value from a failed parse is turned away by readObjectInto before any field
    // changes.
    return readObjectInto(object, JSONSerialization::JSONObjectWithData(text));
}

// The instance comes from the object's modelClass(), not from a declared type, so a nested
// subclass keeps its class. Only mapped properties are carried over; anything else stays as
// create() made it, and no transform hook runs.
std::shared_ptr<Model> copyModel(const Model& object) {
    std::shared_ptr<Model> copy = object.modelClass().create();
    object.modelClass().forEachProperty([&](const Property& p) { copyProperty(p, object, *copy); });
    return copy;
}

bool isEqualModel(const Model& a, const Model& b) {
    // Identity answers before any field is read, so an object holding a NaN float equals itself
    // but not its copy.
    if (&a == &b) return true;
    if (&a.modelClass() != &b.modelClass()) return false;
    bool equal = true;
    // The callback cannot stop the walk, but after the first difference the short circuit skips
    // the remaining comparisons.
    a.modelClass().forEachProperty([&](const Property& p) { equal = equal && equalProperty(p, a, b); });
    return equal;
}

// Archives are keyed by p.name and documents by p.key, so a document key can change without
// affecting stored archives. Changing p.name would make older values decode as absent.
void encodeWithCoder(const Model& object, foundation::KeyedArchiver& coder) {
    object.modelClass().forEachProperty(
        [&](const Property& p) { coder.encodeObject(archiveProperty(p, object), p.name); });
}

bool decodeWithCoder(Model& object, const foundation::KeyedUnarchiver& coder) {
    // Tested before the walk, so an invalid archive leaves the object untouched.
    if (!coder.valid()) return false;
    object.modelClass().forEachProperty([&](const Property& p) {
        // Resetting first means that an absent or unfitting value ends at the default and not at
        // whatever the object held before.
        resetProperty(p, object);
        if (const json* value = coder.decodeObjectForKey(p.name)) assign(p, object, *value, Source::Archive);
    });
    return true;
}

std::vector<std::uint8_t> archivedData(const Model& root) { return nlohmann::json::to_cbor(archiveOf(root)); }

std::shared_ptr<Model> unarchiveObject(const ClassInfo& declared, const std::uint8_t* data, std::size_t size) {
    // Bad or too deep bytes become a discarded value, which fails valid() in decodeArchived. The
    // temporary lives until the call returns, so the coder there can borrow it.
    return decodeArchived(declared, JSONSerialization::JSONObjectWithCBOR(data, size));
}

}  // namespace jsonmodel
