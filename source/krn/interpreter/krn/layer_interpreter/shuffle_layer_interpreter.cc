#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/shuffle_layer_param.h"

namespace krni {

// Tokens: the group count (absent: 1). No weights.
class ShuffleLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new ShuffleLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        p->group = reader.ReadInt(1);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<ShuffleLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        // The format has no reverse shuffle: the group alone would shuffle forwards.
        if (p->reverse_group != 0) {
            return RefuseSave("reverse channel shuffle cannot be saved");
        }
        WriteProtoToken(output_stream, p->group);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(ShuffleLayerInterpreter, LAYER_SHUFFLE_CHANNEL);

}  // namespace krni
