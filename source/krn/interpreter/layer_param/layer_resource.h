#ifndef KRN_INTERPRETER_LAYER_PARAM_LAYER_RESOURCE_H_
#define KRN_INTERPRETER_LAYER_PARAM_LAYER_RESOURCE_H_

#include <string>

namespace krni {

// Base of every layer's weight record; subclasses hold RawBuffer members whose
// names end in _handle. The readers store resources under the layer's name and
// leave `name` empty.
struct LayerResource {
    virtual ~LayerResource() = default;

    std::string name;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_LAYER_RESOURCE_H_
