#ifndef TEMPLATE_MODEL_ZUF_SERIALIZABLE_H_
#define TEMPLATE_MODEL_ZUF_SERIALIZABLE_H_

// Root of every template class: copy, content equality, keyed archiving and
// copyFrom, all through the JSON model mapper over the class's property table.
// Equality is by content; there is no content hash.

#include <memory>

#include "platform/jsonmodel/model_macros.h"

namespace foundation {
class KeyedArchiver;
class KeyedUnarchiver;
}  // namespace foundation

class ZUFSerializable : public jsonmodel::Model {
    JSONMODEL_DECLARE(JSONMODEL_NO_PROPERTIES)

    // Writes `other` to a JSON object and assigns the receiver from it; keys the
    // receiver lacks are ignored. False when either step fails.
    bool copyFrom(const ZUFSerializable& other);
    // Same class and every mapped property equal.
    bool isEqual(const ZUFSerializable& other) const;
    bool operator==(const ZUFSerializable& other) const { return isEqual(other); }
    bool operator!=(const ZUFSerializable& other) const { return !isEqual(other); }
    // Deep copy of the same class; delegates are not copied.
    std::shared_ptr<ZUFSerializable> copy() const;
    // Every mapped property under its name.
    void encodeWithCoder(foundation::KeyedArchiver& coder) const;
    // Properties start at 0, NO, empty or null (not the init defaults), then
    // the archived ones are read. False when the coder holds no archive.
    bool initWithCoder(const foundation::KeyedUnarchiver& coder);
};

#endif  // TEMPLATE_MODEL_ZUF_SERIALIZABLE_H_
