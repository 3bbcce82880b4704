/*
 * Converts a tile layer between the rest of its text line and a list of repeat counts. The list
 * takes its length from the line itself, so no further token can be added after it without
 * changing the format.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/tile_layer_param.h"

namespace krni {

// Tokens: every remaining token is one repeat count; there is no count. No weights.
class TileLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new TileLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // With "1 2 2" left, Remaining() is 3 and reps becomes {1, 2, 2}.
        p->reps = reader.ReadInts(reader.Remaining());
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<TileLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid tile layer param to save");
        }
        // Writes the bare values; a leading count would read back as one more repeat.
        WriteProtoTokens(output_stream, p->reps);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(TileLayerInterpreter, LAYER_REPEAT);

}  // namespace krni
