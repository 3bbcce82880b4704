/*
 * Converts a split layer between its text tokens and an axis with a list of slices. The list
 * carries its own length, so it can be read without knowing how many tokens the line has. Axis 1
 * with slices {2, 3} is the tokens "1 2 2 3": the axis, the count 2, then the slices.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/splitv_layer_param.h"

namespace krni {

// Tokens: the axis (absent: 0), then a count-prefixed list of slices. No weights.
class SplitVLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new SplitVLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        p->axis = reader.ReadInt(0);
        p->slices = reader.ReadIntList();
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<SplitVLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->axis);
        // Writes the count ahead of the values, as ReadIntList expects.
        WriteProtoTokenList(output_stream, p->slices);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(SplitVLayerInterpreter, LAYER_SPLITV);

}  // namespace krni
