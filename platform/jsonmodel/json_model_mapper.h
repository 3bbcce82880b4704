#ifndef PLATFORM_JSONMODEL_JSON_MODEL_MAPPER_H_
#define PLATFORM_JSONMODEL_JSON_MODEL_MAPPER_H_

// The JSON model mapper: the six operations on model objects, driven by the
// property tables of model.h.
//
// Reading is lenient, for downloaded documents: a value that does not fit its
// property leaves the property as it was (bool takes true/false and integers;
// int32 and int64 take integers and floats truncated toward zero when in
// their range; float
// takes any number within the float range; string takes strings only), wrong
// kind container elements are dropped, unknown keys are ignored. Reading
// assigns fields directly: no setter runs and nothing is reported. Nothing
// throws; nesting deeper than foundation::JSONSerialization::kMaxDepth fails.
//
// Writing: booleans as true/false, a float as the double nearest its shortest
// text (0.6f -> 0.6), a non-finite float as null, a converted property as its
// name; a null object property is left out.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/jsonmodel/model.h"

namespace foundation {
class KeyedArchiver;
class KeyedUnarchiver;
}  // namespace foundation

namespace jsonmodel {

// A new object of `cls` (or of the class its class choice answers for the
// dictionary) filled from the dictionary; null when it is not an object, is
// too deep or a transform hook refuses.
std::shared_ptr<Model> objectFromJSON(const ClassInfo& cls, const nlohmann::json& dictionary);
// Same from text; null when the text does not parse.
std::shared_ptr<Model> objectFromJSONString(const ClassInfo& cls, std::string_view text);

template <typename T>
std::shared_ptr<T> modelWithJSON(std::string_view text) {
    // The class made derives from T: class choice keeps to the declared class.
    return std::static_pointer_cast<T>(objectFromJSONString(T::classInfo(), text));
}

// The dictionary of the object's mapped properties after its
// modelCustomTransformToDictionary; null when that refuses.
nlohmann::json toJSONObject(const Model& object);
// An array of the converted elements (null elements left out).
nlohmann::json toJSONObject(const std::vector<std::shared_ptr<Model>>& objects);
// Compact text of toJSONObject (invalid UTF-8 replaced); "null" when refused.
std::string toJSONString(const Model& object);
// A float as documents write it: the double nearest its shortest text (0.6f
// -> 0.6), null when not finite.
nlohmann::json floatToJSON(float value);

// Assigns the mapped properties present in the dictionary, then applies
// modelCustomTransformFromDictionary; false when it is not an object, is too
// deep or the hook refuses (what was assigned before stays).
bool setFromJSON(Model& object, const nlohmann::json& dictionary);
bool setFromJSONString(Model& object, std::string_view text);

// Deep copy: no record, array or nested object is shared with the original.
std::shared_ptr<Model> copyModel(const Model& object);
// Same class and every mapped property equal (floats exactly, nested objects
// by content).
bool isEqualModel(const Model& a, const Model& b);

// Keyed coding: every mapped property under its name, nested objects as
// nested archives. Decoding starts every property at 0, NO, empty or null,
// then reads the keys present leniently; nested archives make registered
// classes that fit the property only (else null).
void encodeWithCoder(const Model& object, foundation::KeyedArchiver& coder);
bool decodeWithCoder(Model& object, const foundation::KeyedUnarchiver& coder);
std::vector<std::uint8_t> archivedData(const Model& root);
// The archived object when it names a registered class deriving from
// `declared`; null otherwise.
std::shared_ptr<Model> unarchiveObject(const ClassInfo& declared, const std::uint8_t* data, std::size_t size);

}  // namespace jsonmodel

#endif  // PLATFORM_JSONMODEL_JSON_MODEL_MAPPER_H_
