#ifndef KRN_INTERPRETER_KRN_MODEL_INTERPRETER_H_
#define KRN_INTERPRETER_KRN_MODEL_INTERPRETER_H_

#include <map>
#include <memory>

#include "krn/core/layer_type.h"
#include "krn/core/status.h"
#include "krn/interpreter/default_model_interpreter.h"
#include "krn/interpreter/krn/serializer.h"

namespace krni {

class AbstractLayerInterpreter;

// Reader of the own format. Its layer coder registry is shared by the own and
// second format readers and by the packers.
class ModelInterpreter : public DefaultModelInterpreter {
public:
    // Layer type to coder, created on first use, never emptied.
    static std::map<LayerType, std::shared_ptr<AbstractLayerInterpreter>>& GetLayerInterpreterMap();

    // Takes ownership of `interpreter` and stores it under `type`, replacing
    // (and releasing) any earlier coder. A null coder is refused with 0x1004.
    static Status RegisterLayerInterpreter(LayerType type, AbstractLayerInterpreter* interpreter);
};

}  // namespace krni

#endif  // KRN_INTERPRETER_KRN_MODEL_INTERPRETER_H_
