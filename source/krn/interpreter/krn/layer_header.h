#ifndef KRN_INTERPRETER_KRN_LAYER_HEADER_H_
#define KRN_INTERPRETER_KRN_LAYER_HEADER_H_

#include <string>

#include "krn/core/layer_type.h"
#include "krn/interpreter/krn/serializer.h"

namespace krni {

// A record that writes and reads itself.
class Serializable {
public:
    virtual ~Serializable() = default;
    virtual void serialize(Serializer& serializer)       = 0;
    virtual void deserialize(Deserializer& deserializer) = 0;
};

// The header in front of each layer's weights in the binary model: type int,
// then either the type text and the name, or (older files) the name alone.
class layer_header : public Serializable {
public:
    LayerType type = LAYER_NOT_SUPPORT;
    std::string type_str;
    std::string name;

    void serialize(Serializer& serializer) override;
    // A type int above 10000 (read as unsigned) is no header: the header is
    // left unchanged and nothing more is read.
    void deserialize(Deserializer& deserializer) override;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_KRN_LAYER_HEADER_H_
