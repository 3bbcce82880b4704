#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/cast_layer_param.h"

namespace krni {

// One optional token: to, stored as given (the layer refuses a value naming no
// data type, so a model still packs back unchanged). `from` is not in the
// text. No weights.
class CastLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new CastLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        p->to = reader.ReadInt(p->to);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<CastLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->to);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(CastLayerInterpreter, LAYER_CAST);

}  // namespace krni
