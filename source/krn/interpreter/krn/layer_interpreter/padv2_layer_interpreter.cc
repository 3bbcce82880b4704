/*
 * Reads and saves pad layers of any number of dims, sharing PadLayerParam with the fixed-size pad
 * layer but using a different token layout. The leading count sizes the list of amounts, so it is
 * checked against the tokens left before the list is read.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/pad_layer_param.h"

namespace krni {

// Tokens: a count n; when n > 0, the n begin amounts then the n end amounts,
// all required; pad_type; the fill value. No weights.
class PadV2LayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new PadLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        const int count = reader.ReadInt(0);
        if (count > 0) {
            // Doubled in 64 bits: a count of 1500000000 gives 3000000000, which would overflow a
            // 32-bit int and could slip past the check below.
            const int64_t amounts = 2 * static_cast<int64_t>(count);
            if (amounts > reader.Remaining()) {
                return RefuseShortLine("PadV2LayerInterpreter");
            }
            // For the tokens 2 1 0 3 4, the count is 2 and pads becomes 1, 0, 3, 4: begins 1 and
            // 0, ends 3 and 4.
            p->pads = reader.ReadInts(static_cast<int>(amounts));
        }
        p->pad_type = reader.ReadInt(0);
        p->value = reader.ReadFloat(0.0f);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<PadLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        // The count is per dim, not per amount, so four pads are written as 2.
        WriteProtoToken(output_stream, static_cast<int>(p->pads.size() / 2));
        WriteProtoTokens(output_stream, p->pads);
        WriteProtoToken(output_stream, p->pad_type);
        WriteProtoToken(output_stream, p->value);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(PadV2LayerInterpreter, LAYER_PADV2);

}  // namespace krni
