/*
 * Carries a PReLU layer in two parts: two flags as text tokens, and a name with its slope buffer
 * through the resource stream. The Interpret methods allocate a record and store it in the
 * caller's pointer; the Save methods emit the same fields in the same order, and the two sides
 * have to stay matched.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/prelu_layer_param.h"

namespace krni {

class PReluLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new PReluLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // Flags: exactly 1 sets them, anything else clears them.
        p->channel_shared = reader.ReadInt(0) == 1 ? 1 : 0;
        p->reserved_flag = reader.ReadInt(0) == 1 ? 1 : 0;
        return Status();
    }

    Status InterpretResource(Deserializer& deserializer, LayerResource** resource) override {
        auto* r = new PReluLayerResource();
        *resource = r;
        // The name comes before the raw slopes, as SaveResource puts them; reordering one side
        // alone would misread the stream.
        r->name = deserializer.GetString();
        deserializer.GetRaw(r->slope_handle);
        return Status();
    }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<PReluLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->channel_shared);
        WriteProtoToken(output_stream, p->reserved_flag);
        return Status();
    }

    Status SaveResource(Serializer& serializer, LayerParam*, LayerResource* resource) override {
        auto* r = dynamic_cast<PReluLayerResource*>(resource);
        // A null resource or one of another type fails the cast and is refused before anything is
        // written.
        if (!r) {
            return RefuseSave("invalid layer res to save");
        }
        serializer.PutString(r->name);
        serializer.PutRaw(r->slope_handle);
        return Status();
    }
};

REGISTER_LAYER_INTERPRETER(PReluLayerInterpreter, LAYER_PRELU);

}  // namespace krni
