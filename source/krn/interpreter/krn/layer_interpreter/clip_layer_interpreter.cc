/*
 * Moves the two bounds of a clip layer between its line and its record. They are told apart by
 * position alone, min first.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"

namespace krni {

// Two optional tokens: min, max. An absent token reads 0, not the record's
// unbounded default; the writer always emits both. No weights.
class ClipLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new ClipLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // The fallback is a literal 0, so a line with the single token -1 gives the range -1 to 0,
        // and a line without tokens gives 0 to 0.
        p->min = reader.ReadFloat(0.0f);
        p->max = reader.ReadFloat(0.0f);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<ClipLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid clip param to save");
        }
        // Writing both bounds keeps an unbounded default from being read back as 0.
        WriteProtoToken(output_stream, p->min);
        WriteProtoToken(output_stream, p->max);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(ClipLayerInterpreter, LAYER_CLIP);

}  // namespace krni
