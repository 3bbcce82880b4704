/*
 * Carries batch_dims between one line token and a GatherNDLayerParam. The token may be absent on
 * reading but is always written on saving, so a line without it gains an explicit value after a
 * round trip. The weight methods leave their arguments alone and succeed.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/gather_layer_param.h"

namespace krni {

// Tokens: batch_dims. No weights.
class GatherNDLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new GatherNDLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // A line that ends before this token means no batch dimensions; the 0 is given here and so
        // overrides whatever the constructor set.
        p->batch_dims = reader.ReadInt(0);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<GatherNDLayerParam*>(param);
        // A failed cast, from a null or foreign param, stops the save before a token is written.
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->batch_dims);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(GatherNDLayerInterpreter, LAYER_GATHERND);

}  // namespace krni
