/*
 * Moves the single ELU parameter between a line token and an EluLayerParam, falling back to the
 * param's own initial value when the token is absent. Nothing is read from or written to the
 * weight stream.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"

namespace krni {

// One optional token: alpha.
class EluLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new EluLayerParam();
        *param  = p;
        ProtoTokenReader reader(tokens, start_index);
        // The argument is evaluated before the assignment, so the fallback is the value the
        // constructor left in alpha. The default therefore lives in the param class and is not
        // repeated here.
        p->alpha = reader.ReadFloat(p->alpha);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<EluLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        // Written even when it equals the default, so a saved line does not depend on that default
        // staying the same.
        WriteProtoToken(output_stream, p->alpha);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(EluLayerInterpreter, LAYER_ELU);

}  // namespace krni
