/*
 * Translates a concat layer's axis between the layer line and its record. The value is kept as
 * given, with no range check in either direction.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/concat_layer_param.h"

namespace krni {

// Tokens: the axis (absent: 1). No weights.
class ConcatLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new ConcatLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // The fallback is a fixed 1 rather than the record's own default, so a line without tokens
        // sets axis 1.
        p->axis = reader.ReadInt(1);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<ConcatLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid concat param to save");
        }
        // The axis is written even when it is 1, so a saved line does not lean on the fallback.
        WriteProtoToken(output_stream, p->axis);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(ConcatLayerInterpreter, LAYER_CONCAT);

}  // namespace krni
