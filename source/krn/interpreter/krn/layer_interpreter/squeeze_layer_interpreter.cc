#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/squeeze_layer_param.h"

namespace krni {

namespace {

// Counts up to this many are padded with zeros when the line ends early; a
// larger count the line cannot hold is damage, not a short line.
constexpr int kMaxPaddedCount = 64;

}  // namespace

// Tokens: an optional axis count N, then N axes, a missing one reading 0. No
// weights.
class SqueezeLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new SqueezeLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        const int count = reader.ReadInt(0);
        if (count > kMaxPaddedCount && count > reader.Remaining()) {
            return RefuseShortLine("SqueezeLayerInterpreter");
        }
        p->axes = reader.ReadInts(count);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<SqueezeLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoTokenList(output_stream, p->axes);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(SqueezeLayerInterpreter, LAYER_SQUEEZE);

}  // namespace krni
