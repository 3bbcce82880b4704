/*
 * Reads and writes the three numbers of a power layer as positional tokens. A missing token keeps
 * the value a new PowLayerParam starts with, and SaveProto writes all three so that each keeps its
 * position.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/pow_layer_param.h"

namespace krni {

// Tokens, each optional: exponent, scale, shift. No weights.
class PowLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new PowLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // The field's own initial value serves as the absent value: a line of just 2 sets exponent
        // and leaves scale and shift alone. A token that is there but holds no number reads 0
        // instead.
        p->exponent = reader.ReadFloat(p->exponent);
        p->scale = reader.ReadFloat(p->scale);
        p->shift = reader.ReadFloat(p->shift);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<PowLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->exponent);
        WriteProtoToken(output_stream, p->scale);
        WriteProtoToken(output_stream, p->shift);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(PowLayerInterpreter, LAYER_POWER);

}  // namespace krni
