#ifndef PLATFORM_JSONMODEL_MODEL_H_
#define PLATFORM_JSONMODEL_MODEL_H_

// Property-table reflection behind the JSON model mapper. A model class
// declares its properties once (see model_macros.h); the table row gives the
// member, its getter and setter and the entry the mapper reads and writes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace jsonmodel {

class Model;
struct ClassInfo;

// What a property holds; fixed by its C++ type.
enum class PropertyKind : std::uint8_t {
    Bool,         // bool
    Int32,        // int32_t
    Int64,        // int64_t
    Float,        // float
    String,       // std::string
    Json,         // nlohmann::json: number/string arrays and dictionaries
    Object,       // std::shared_ptr<Class>
    ObjectArray,  // std::vector<std::shared_ptr<Class>>
};

// What a Json property accepts when read; a value of another shape leaves the
// property as it was, elements of another kind are dropped.
enum class JsonShape : std::uint8_t {
    Any,
    Array,
    NumberArray,
    StringArray,
    Dictionary,
    NumberDictionary,  // a dictionary keeping its number values only
    StringDictionary,  // a dictionary keeping its string values only
    ArrayOfArrays,     // an array keeping its array elements only
};

// Value <-> name conversion of an enumeration property: written and read as
// its name, reported by the setter as its name.
struct Converter {
    std::string (*toString)(std::int64_t value);
    std::int64_t (*fromString)(const std::string& name);
};

// Typed access to an object or object-array field of one element class.
struct ObjectOps {
    const ClassInfo& (*elementClass)();
    std::shared_ptr<Model> (*get)(const void* field);
    void (*set)(void* field, std::shared_ptr<Model> value);
    std::vector<std::shared_ptr<Model>> (*getAll)(const void* field);
    void (*setAll)(void* field, const std::vector<std::shared_ptr<Model>>& values);
};

// Optional columns of a property row; combine with mergeOptions.
struct PropertyOptions {
    const char* key = nullptr;  // JSON key when it differs from the name
    JsonShape shape = JsonShape::Any;
    const Converter* converter = nullptr;
};

// One row of a class's property table.
struct Property {
    const char* name = nullptr;  // property name; also the keyed-archive key
    const char* key = nullptr;   // JSON key
    PropertyKind kind = PropertyKind::Bool;
    JsonShape shape = JsonShape::Any;
    const Converter* converter = nullptr;
    const ObjectOps* objects = nullptr;  // Object and ObjectArray only
    void* (*field)(Model& owner) = nullptr;

    void* at(Model& owner) const { return field(owner); }
    const void* at(const Model& owner) const { return field(const_cast<Model&>(owner)); }
};

// Class choice by dictionary: answers the class to make in a place that
// declares `asked`; the mapper keeps `asked` unless the answer derives from it.
using ClassChoice = const ClassInfo* (*)(const ClassInfo& asked, const nlohmann::json& dictionary);

// Description of one model class: its table, its base and its hooks.
struct ClassInfo {
    const char* name;
    const ClassInfo& (*base)();  // null for a root class
    std::shared_ptr<Model> (*create)();
    const Property* properties;  // own properties in declared order
    std::size_t propertyCount;
    ClassChoice classForDictionary;  // null: the base's answer

    bool isSubclassOf(const ClassInfo& other) const;
    const ClassInfo* baseClass() const { return base ? &base() : nullptr; }
    // The class's choice for a dictionary in a place declaring this class.
    const ClassInfo& chooseClass(const nlohmann::json& dictionary) const;
    // Calls fn(property) for every mapped property, base classes first.
    template <typename Fn>
    void forEachProperty(Fn&& fn) const {
        if (base) base().forEachProperty(fn);
        for (std::size_t i = 0; i < propertyCount; ++i) fn(properties[i]);
    }
};

// Root of every mapped object. Hooks default to changing nothing.
class Model {
public:
    virtual ~Model() = default;
    virtual const ClassInfo& modelClass() const = 0;
    // After the mapper wrote the properties into `dictionary`; entries set
    // here win; false drops the result.
    virtual bool modelCustomTransformToDictionary(nlohmann::json& dictionary) const { return true; }
    // After the mapper assigned the properties from `dictionary`; false fails
    // the read.
    virtual bool modelCustomTransformFromDictionary(const nlohmann::json& dictionary) { return true; }

protected:
    // Called by every generated setter after the store.
    virtual void modelPropertyDidChange(const Property& property) {}
};

// Registry of model classes by name; filled at load by the define macros.
class ClassRegistry {
public:
    static void add(const ClassInfo& info);
    // The class of that exact name, or null.
    static const ClassInfo* find(const std::string& name);
    // Every registered class, in name order.
    static std::vector<const ClassInfo*> all();
};

struct Registrar {
    explicit Registrar(const ClassInfo& (*info)()) { ClassRegistry::add(info()); }
};

// ---- table building (used by the macros) --------------------------------

template <typename T>
using Param = std::conditional_t<std::is_arithmetic<T>::value, T, const T&>;

template <typename T>
struct KindOf;
template <> struct KindOf<bool> { static constexpr PropertyKind value = PropertyKind::Bool; };
template <> struct KindOf<std::int32_t> { static constexpr PropertyKind value = PropertyKind::Int32; };
template <> struct KindOf<std::int64_t> { static constexpr PropertyKind value = PropertyKind::Int64; };
template <> struct KindOf<float> { static constexpr PropertyKind value = PropertyKind::Float; };
template <> struct KindOf<std::string> { static constexpr PropertyKind value = PropertyKind::String; };
template <> struct KindOf<nlohmann::json> { static constexpr PropertyKind value = PropertyKind::Json; };
template <typename C>
struct KindOf<std::shared_ptr<C>> {
    static constexpr PropertyKind value = PropertyKind::Object;
    using Element = C;
};
template <typename C>
struct KindOf<std::vector<std::shared_ptr<C>>> {
    static constexpr PropertyKind value = PropertyKind::ObjectArray;
    using Element = C;
};

template <typename C>
const ObjectOps* objectOps() {
    using One = std::shared_ptr<C>;
    using All = std::vector<One>;
    static const ObjectOps ops{
        &C::classInfo,
        [](const void* f) -> std::shared_ptr<Model> { return *static_cast<const One*>(f); },
        [](void* f, std::shared_ptr<Model> v) { *static_cast<One*>(f) = std::static_pointer_cast<C>(std::move(v)); },
        [](const void* f) {
            const All& all = *static_cast<const All*>(f);
            return std::vector<std::shared_ptr<Model>>(all.begin(), all.end());
        },
        [](void* f, const std::vector<std::shared_ptr<Model>>& v) {
            All& all = *static_cast<All*>(f);
            all.clear();
            all.reserve(v.size());
            for (const auto& m : v) all.push_back(std::static_pointer_cast<C>(m));
        }};
    return &ops;
}

template <typename T>
Property makeProperty(const char* name, void* (*field)(Model&), const PropertyOptions& options) {
    Property p;
    p.name = name;
    p.key = options.key ? options.key : name;
    p.kind = KindOf<T>::value;
    p.shape = options.shape;
    p.converter = options.converter;
    p.field = field;
    if constexpr (KindOf<T>::value == PropertyKind::Object || KindOf<T>::value == PropertyKind::ObjectArray) {
        p.objects = objectOps<typename KindOf<T>::Element>();
    }
    return p;
}

inline PropertyOptions mergeOptions() { return {}; }
template <typename... Rest>
PropertyOptions mergeOptions(const PropertyOptions& first, const Rest&... rest) {
    PropertyOptions merged = mergeOptions(rest...);
    if (first.key) merged.key = first.key;
    if (first.shape != JsonShape::Any) merged.shape = first.shape;
    if (first.converter) merged.converter = first.converter;
    return merged;
}

// Row options.
inline PropertyOptions key(const char* jsonKey) { return {jsonKey, JsonShape::Any, nullptr}; }
inline PropertyOptions shape(JsonShape s) { return {nullptr, s, nullptr}; }
inline PropertyOptions array() { return shape(JsonShape::Array); }
inline PropertyOptions numberArray() { return shape(JsonShape::NumberArray); }
inline PropertyOptions stringArray() { return shape(JsonShape::StringArray); }
inline PropertyOptions dictionary() { return shape(JsonShape::Dictionary); }
inline PropertyOptions numberDictionary() { return shape(JsonShape::NumberDictionary); }
inline PropertyOptions stringDictionary() { return shape(JsonShape::StringDictionary); }
inline PropertyOptions arrayOfArrays() { return shape(JsonShape::ArrayOfArrays); }
template <typename C>
PropertyOptions convertWith() {
    static const Converter converter{&C::toString, &C::fromString};
    return {nullptr, JsonShape::Any, &converter};
}

}  // namespace jsonmodel

#endif  // PLATFORM_JSONMODEL_MODEL_H_
