#ifndef TEMPLATE_MODEL_ZUF_VALUE_H_
#define TEMPLATE_MODEL_ZUF_VALUE_H_

// A reported property value, boxed by the property's kind: bool, int64 and
// float numbers, strings (also the names of converted enumerations), number
// and string arrays and dictionaries as JSON, records and components as the
// object itself, record arrays as the array. A null object is nullptr.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class ZUFSerializable;

using ZUFValue = std::variant<std::nullptr_t, bool, std::int64_t, float, std::string, nlohmann::json,
                              std::shared_ptr<ZUFSerializable>, std::vector<std::shared_ptr<ZUFSerializable>>>;

#endif  // TEMPLATE_MODEL_ZUF_VALUE_H_
