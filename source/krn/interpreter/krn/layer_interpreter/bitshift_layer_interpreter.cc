/*
 * Carries a bit-shift layer's two integers between the layer line and its record. Loading and
 * saving depend on one token order, direction before bits.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/bit_shift_layer_param.h"

namespace krni {

// Two optional tokens: direction, bits. No weights.
class BitShiftLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new BitShiftLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // The current field value is the fallback, so a line holding just one token sets direction
        // and leaves bits at its default.
        p->direction = reader.ReadInt(p->direction);
        p->bits = reader.ReadInt(p->bits);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        // Null and foreign records both end up as null here and are refused before any token is
        // written.
        auto* p = dynamic_cast<BitShiftLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->direction);
        WriteProtoToken(output_stream, p->bits);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(BitShiftLayerInterpreter, LAYER_BITSHIFT);

}  // namespace krni
