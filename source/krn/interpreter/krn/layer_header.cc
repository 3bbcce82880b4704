/*
 * Writes a layer header and reads it back, testing the first string to learn which of two layouts
 * follows the type int.
 */
#include "krn/interpreter/krn/layer_header.h"

#include <cstdint>

#include "krn/interpreter/layer_type_names.h"

namespace krni {

void layer_header::serialize(Serializer& serializer) {
    serializer.PutInt(type);
    serializer.PutString(type_str);
    serializer.PutString(name);
}

void layer_header::deserialize(Deserializer& deserializer) {
    const int read_type = deserializer.GetInt();
    // The unsigned cast lets one test also catch negatives: -1 becomes 4294967295.
    if (static_cast<uint32_t>(read_type) > 10000) {
        return;
    }
    type                   = static_cast<LayerType>(read_type);
    std::string first      = deserializer.GetString();
    const LayerType by_text = GlobalConvertLayerType(first);
    if (by_text != LAYER_NOT_SUPPORT) {
        // The text decides the type whatever the int said.
        type     = by_text;
        type_str = first;
        name     = deserializer.GetString();
    } else {
        // This string was already the name; another read would eat into the weights.
        name = first;
        type_str.clear();
    }
}

}  // namespace krni
