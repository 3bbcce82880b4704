/*
 * Gives the template classes copying, comparison and archiving by handing the object to the JSON
 * model mapper, which works from each class's property table.
 */
#include "template/model/zuf_serializable.h"

#include "platform/jsonmodel/json_model_mapper.h"

JSONMODEL_DEFINE(ZUFSerializable, nullptr, JSONMODEL_NO_PROPERTIES, nullptr)

bool ZUFSerializable::copyFrom(const ZUFSerializable& other) {
    // `other` is read in full before the receiver is written, so a null result returns false and
    // leaves the receiver as it was.
    const nlohmann::json dictionary = jsonmodel::toJSONObject(other);
    return !dictionary.is_null() && jsonmodel::setFromJSON(*this, dictionary);
}

bool ZUFSerializable::isEqual(const ZUFSerializable& other) const { return jsonmodel::isEqualModel(*this, other); }

std::shared_ptr<ZUFSerializable> ZUFSerializable::copy() const {
    // Every class under ZUFSerializable makes objects of its own class.
    return std::static_pointer_cast<ZUFSerializable>(jsonmodel::copyModel(*this));
}

void ZUFSerializable::encodeWithCoder(foundation::KeyedArchiver& coder) const {
    jsonmodel::encodeWithCoder(*this, coder);
}

bool ZUFSerializable::initWithCoder(const foundation::KeyedUnarchiver& coder) {
    return jsonmodel::decodeWithCoder(*this, coder);
}
