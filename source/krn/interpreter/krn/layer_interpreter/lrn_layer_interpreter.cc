/*
 * Reads and saves the four proto tokens of an LRN layer: alpha, beta, bias, size. Unlike a layer
 * with optional tokens, a line holding fewer than four is refused.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/lrn_layer_param.h"

namespace krni {

// LRN has no weight records.
class LRNLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new LRNLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // Counted before the reads, which use tokens up; counted afterwards, a full line would
        // look short.
        const bool complete = reader.Remaining() >= 4;
        p->alpha = reader.ReadFloat(p->alpha);
        p->beta = reader.ReadFloat(p->beta);
        p->bias = reader.ReadFloat(p->bias);
        p->size = reader.ReadInt(p->size);
        // With three tokens, size keeps its constructed value and the status is a refusal, yet
        // *param already points to the partly filled param.
        return complete ? Status() : RefuseShortLine("LRNLayerInterpreter");
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<LRNLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->alpha);
        WriteProtoToken(output_stream, p->beta);
        WriteProtoToken(output_stream, p->bias);
        WriteProtoToken(output_stream, p->size);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(LRNLayerInterpreter, LAYER_LRN);

}  // namespace krni
