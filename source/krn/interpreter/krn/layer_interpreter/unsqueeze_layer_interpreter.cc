/*
 * Converts an unsqueeze layer between its text tokens and a list of axes. The leading count tells
 * the reader where the list ends: axes {0, 3} are the tokens "2 0 3". The weight methods do
 * nothing and report success.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/unsqueeze_layer_param.h"

namespace krni {

// Tokens: a count-prefixed list of axes. No weights.
class UnsqueezeLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new UnsqueezeLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        p->axes = reader.ReadIntList();
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<UnsqueezeLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        // Axes are written in stored order, neither sorted nor checked.
        WriteProtoTokenList(output_stream, p->axes);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(UnsqueezeLayerInterpreter, LAYER_UNSQUEEZE);

}  // namespace krni
