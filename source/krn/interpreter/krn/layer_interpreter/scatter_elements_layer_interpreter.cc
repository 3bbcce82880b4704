/*
 * Converts a scatter-elements layer between its text tokens and its param record. Either token may
 * be absent when reading and then counts as 0, while saving writes both in reading order. The
 * weight methods succeed without touching the stream or the resource pointer, so a weight record
 * for this layer has no body.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/scatter_layer_param.h"

namespace krni {

// Tokens: axis, op. No weights.
class ScatterElementsLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new ScatterElementsLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        p->axis = reader.ReadInt(0);
        p->op = reader.ReadInt(0);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        // A null param fails the cast just as one of another class does.
        auto* p = dynamic_cast<ScatterElementsLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid scatter elements param to save");
        }
        WriteProtoToken(output_stream, p->axis);
        WriteProtoToken(output_stream, p->op);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(ScatterElementsLayerInterpreter, LAYER_SCATTER_ELEMENTS);

}  // namespace krni
