/*
 * Translates the settings of a normalize layer between proto tokens and its param. A short line is
 * accepted, and saving writes all five values, so a line saved after a short read is complete.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/normalize_layer_param.h"

namespace krni {

// Tokens: across_spatial, epsilon, channel_shared, axis, p; each optional.
// No weights.
class NormalizeLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new NormalizeLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // Passing the field as its own fallback keeps the constructed value for a missing token.
        // Since tokens have no names, only trailing ones can be left out: a line of 0 and 0.001
        // sets across_spatial and epsilon and leaves the rest.
        p->across_spatial = reader.ReadInt(p->across_spatial);
        p->epsilon = reader.ReadFloat(p->epsilon);
        p->channel_shared = reader.ReadInt(p->channel_shared);
        p->axis = reader.ReadInt(p->axis);
        p->p = reader.ReadInt(p->p);
        return Status();
    }

    // Reads no record and leaves *resource as it was.
    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<NormalizeLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->across_spatial);
        WriteProtoToken(output_stream, p->epsilon);
        WriteProtoToken(output_stream, p->channel_shared);
        WriteProtoToken(output_stream, p->axis);
        WriteProtoToken(output_stream, p->p);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(NormalizeLayerInterpreter, LAYER_NORMALIZE);

}  // namespace krni
