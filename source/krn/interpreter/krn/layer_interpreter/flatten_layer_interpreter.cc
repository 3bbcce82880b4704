/*
 * Carries the flatten axis between one line token and a FlattenLayerParam. An absent axis makes
 * InterpretProto fail instead of falling back to a default, while SaveProto always writes one, so
 * its output meets that requirement. There is no weight data to handle.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/flatten_layer_param.h"

namespace krni {

// Tokens: the axis, required. No weights.
class FlattenLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new FlattenLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // Tested before the read, as this is the only place where an absent axis is told apart
        // from a given one. The param has already been handed out by then, so after this failure
        // the caller still holds an object, with its axis as constructed.
        if (!reader.HasNext()) {
            return RefuseShortLine("FlattenLayerInterpreter");
        }
        p->axis = reader.ReadInt();
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<FlattenLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        // Written unchanged, with no range check: a negative axis goes out as it is.
        WriteProtoToken(output_stream, p->axis);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(FlattenLayerInterpreter, LAYER_FLATTEN);

}  // namespace krni
