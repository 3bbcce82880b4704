/*
 * Converts the group count and epsilon of a group norm layer between line tokens and a
 * GroupNormLayerParam. Both tokens may be missing on reading, in which case fixed fallbacks given
 * here are used, and both are always written on saving. The weight methods succeed without moving
 * any data.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/group_norm_layer_param.h"

namespace krni {

// Group norm has no weight records: scale and bias are layer inputs.
class GroupNormLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new GroupNormLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        p->group = reader.ReadInt(0);
        // A line holding only 32 gives group 32 and eps 1e-5. Unlike group's fallback of 0, this
        // one is a usable small value for a line that omits it.
        p->eps = reader.ReadFloat(1e-5f);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<GroupNormLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid group norm layer param to save");
        }
        // Group goes first because eps can only be recognised by its position as the second token.
        WriteProtoToken(output_stream, p->group);
        WriteProtoToken(output_stream, p->eps);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(GroupNormLayerInterpreter, LAYER_GROUP_NORM);

}  // namespace krni
