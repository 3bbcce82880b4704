/*
 * Translates the settings of a one-hot layer between proto tokens and its param; the resource
 * methods have nothing to do and succeed.
 */
#include <string>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/onehot_layer_param.h"

namespace krni {

// Tokens: axis, depth, value_off, value_on. No weights.
class OneHotLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new OneHotLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // Fallbacks are fixed here and replace whatever the param was constructed with. A line of
        // 1 and 10 gives axis 1, depth 10, value_off 0 and value_on 1.
        p->axis = reader.ReadInt(-1);
        p->depth = reader.ReadInt(-1);
        p->value_off = reader.ReadFloat(0.0f);
        p->value_on = reader.ReadFloat(1.0f);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<OneHotLayerParam*>(param);
        // Reached for a null param and for one of another type; nothing has been written to the
        // stream yet.
        if (!p) {
            LOGE("invalid layer param to save\n");
            return Status(KRNERR_NULL_PARAM, "invalid onehot layer param to save");
        }
        WriteProtoToken(output_stream, p->axis);
        WriteProtoToken(output_stream, p->depth);
        // The off value goes before the on value, as in InterpretProto; swapping them on one side
        // alone would invert the encoding on reload.
        WriteProtoToken(output_stream, p->value_off);
        WriteProtoToken(output_stream, p->value_on);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(OneHotLayerInterpreter, LAYER_ONEHOT);

}  // namespace krni
