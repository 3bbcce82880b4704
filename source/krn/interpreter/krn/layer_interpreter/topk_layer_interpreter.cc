/*
 * Converts a top-k layer between its text line and its param record. A short line is accepted:
 * tokens are matched by position, so just the trailing ones can be absent. Saving writes all four,
 * which makes any default explicit in the new line.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/topk_layer_param.h"

namespace krni {

// Four optional tokens: axis, largest, sorted, k (-1 when absent). No weights.
class TopKLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new TopKLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // Passing the field's own value as the fallback keeps the default set by the param's
        // constructor when the token is absent.
        p->axis = reader.ReadInt(p->axis);
        p->largest = reader.ReadInt(p->largest);
        p->sorted = reader.ReadInt(p->sorted);
        // The fallback here is a literal, so an absent k reads as -1 whatever the constructor set.
        p->k = reader.ReadInt(-1);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<TopKLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid topk param to save");
        }
        WriteProtoToken(output_stream, p->axis);
        WriteProtoToken(output_stream, p->largest);
        WriteProtoToken(output_stream, p->sorted);
        WriteProtoToken(output_stream, p->k);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(TopKLayerInterpreter, LAYER_TOPK);

}  // namespace krni
