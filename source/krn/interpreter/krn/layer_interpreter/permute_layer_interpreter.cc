/*
 * Reads and saves the axis order of a permute layer as a counted list of integers.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/permute_layer_param.h"

namespace krni {

// Tokens: a count and that many orders, all required. No weights.
class PermuteLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new PermuteLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // Reads the count and the entries together: 4 0 2 3 1 gives the orders 0, 2, 3, 1. On
        // failure the param is already in *param, so the caller has it along with the refusal.
        if (!reader.ReadRequiredIntList(p->orders)) {
            return RefuseShortLine("PermuteLayerInterpreter");
        }
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<PermuteLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        // Writes the count ahead of the entries, the form that ReadRequiredIntList takes back.
        WriteProtoTokenList(output_stream, p->orders);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(PermuteLayerInterpreter, LAYER_PERMUTE);

}  // namespace krni
