/*
 * Builds a JSON object that holds a class name beside keyed values, and reads such an object back.
 * A reader either owns what it parsed from bytes or borrows a nested archive; both constructors
 * end in bind(), and the className_ pointer set there decides whether later lookups answer at all.
 */
#include "platform/foundation/keyed_archiver.h"

#include "platform/foundation/json_serialization.h"

namespace foundation {

KeyedArchiver::KeyedArchiver(const std::string& className) : object_(nlohmann::json::object()) {
    object_[kClassKey] = className;
}

void KeyedArchiver::encodeObject(nlohmann::json value, const std::string& key) {
    if (key == kClassKey) return;  // the class name is not a value
    object_[key] = std::move(value);
}

std::vector<std::uint8_t> KeyedArchiver::encodedData() const { return nlohmann::json::to_cbor(object_); }

KeyedUnarchiver::KeyedUnarchiver(const std::uint8_t* data, std::size_t size)
    : owned_(JSONSerialization::JSONObjectWithCBOR(data, size)) {
    object_ = &owned_;
    bind();
}

// Only the address is kept, so the wrapped value must outlive this reader and stay unmodified.
KeyedUnarchiver::KeyedUnarchiver(const nlohmann::json& object) : object_(&object) { bind(); }

void KeyedUnarchiver::bind() {
    if (!object_->is_object()) return;
    auto it = object_->find(KeyedArchiver::kClassKey);
    // A missing or non-string class name leaves className_ null, which makes lookups answer null.
    if (it != object_->end() && it->is_string()) className_ = it->get_ptr<const std::string*>();
}

bool KeyedUnarchiver::containsValueForKey(const std::string& key) const {
    return decodeObjectForKey(key) != nullptr;
}

const nlohmann::json* KeyedUnarchiver::decodeObjectForKey(const std::string& key) const {
    if (!valid() || key == KeyedArchiver::kClassKey) return nullptr;
    auto it = object_->find(key);
    return it == object_->end() ? nullptr : &*it;
}

}  // namespace foundation
