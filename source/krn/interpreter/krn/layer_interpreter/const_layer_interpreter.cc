#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/const_layer_param.h"

namespace krni {

// Tokens: a count, then that many dims (required once the count is given; a
// count of 0 or less is an empty list). Weights: one raw record, without a
// name before it.
class ConstLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new ConstLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        if (!reader.HasNext()) {
            return Status();
        }
        if (!reader.ReadRequiredIntList(p->dims)) {
            return RefuseShortLine("ConstLayerInterpreter");
        }
        return Status();
    }

    Status InterpretResource(Deserializer& deserializer, LayerResource** resource) override {
        auto* r = new ConstLayerResource();
        *resource = r;
        deserializer.GetRaw(r->constant);
        return Status();
    }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<ConstLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoTokenList(output_stream, p->dims);
        return Status();
    }

    Status SaveResource(Serializer& serializer, LayerParam*, LayerResource* resource) override {
        auto* r = dynamic_cast<ConstLayerResource*>(resource);
        if (!r) {
            return RefuseSave("invalid layer res to save");
        }
        serializer.PutRaw(r->constant);
        return Status();
    }
};

REGISTER_LAYER_INTERPRETER(ConstLayerInterpreter, LAYER_CONST);

}  // namespace krni
