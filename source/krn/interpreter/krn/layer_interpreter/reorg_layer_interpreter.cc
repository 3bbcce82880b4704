/*
 * Maps a reorg layer's line of four tokens to a ReorgLayerParam and back. The third position holds
 * no field, yet both directions must step over it to keep mode in fourth place.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/reorg_layer_param.h"

namespace krni {

// Tokens, all required: stride, forward, an unused position, mode. No weights.
class ReorgLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new ReorgLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // Checked up front, so no field is set from a short line. The caller's pointer already
        // holds the new record when this refuses.
        if (reader.Remaining() < 4) {
            return RefuseShortLine("ReorgLayerInterpreter");
        }
        p->stride = reader.ReadInt();
        // Nonzero counts as true, and SaveProto writes it as 1: a 5 here comes back as 1.
        p->forward = reader.ReadInt() != 0;
        // Skips the unused token; without this read, 2 1 0 3 would give mode 0 instead of 3.
        reader.ReadInt();
        p->mode = reader.ReadInt();
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<ReorgLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->stride);
        WriteProtoToken(output_stream, p->forward ? 1 : 0);
        WriteProtoToken(output_stream, 0);
        WriteProtoToken(output_stream, p->mode);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(ReorgLayerInterpreter, LAYER_REORG);

}  // namespace krni
