#ifndef PLATFORM_FOUNDATION_KEYED_ARCHIVER_H_
#define PLATFORM_FOUNDATION_KEYED_ARCHIVER_H_

// Keyed archiving of one object: values stored under names, framed as CBOR
// bytes. The archive of an object is a map holding its class name under
// kClassKey beside its keyed values; nested objects are archived the same way.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace foundation {

class KeyedArchiver {
public:
    static constexpr const char* kClassKey = "$class";

    explicit KeyedArchiver(const std::string& className);
    // Stores `value` under `key`, replacing an earlier one.
    void encodeObject(nlohmann::json value, const std::string& key);
    // The archive of this object as a value, to nest inside another archive.
    const nlohmann::json& encodedObject() const { return object_; }
    // The archive as bytes.
    std::vector<std::uint8_t> encodedData() const;

private:
    nlohmann::json object_;
};

class KeyedUnarchiver {
public:
    // Reads bytes made by KeyedArchiver; valid() is false when they are not an
    // archive (bad CBOR, too deep, no class name).
    KeyedUnarchiver(const std::uint8_t* data, std::size_t size);
    // Wraps an archive nested inside another.
    explicit KeyedUnarchiver(const nlohmann::json& object);
    // It may point into its own storage.
    KeyedUnarchiver(const KeyedUnarchiver&) = delete;
    KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

    bool valid() const { return className_ != nullptr; }
    // Class name the archive names; "" when not valid.
    std::string className() const { return className_ ? *className_ : std::string(); }
    bool containsValueForKey(const std::string& key) const;
    // The value stored under `key`, or null when absent.
    const nlohmann::json* decodeObjectForKey(const std::string& key) const;

private:
    void bind();

    nlohmann::json owned_;
    const nlohmann::json* object_ = nullptr;
    const std::string* className_ = nullptr;
};

}  // namespace foundation

#endif  // PLATFORM_FOUNDATION_KEYED_ARCHIVER_H_
