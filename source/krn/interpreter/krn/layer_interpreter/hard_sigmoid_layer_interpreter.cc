/*
 * Converts the two hard-sigmoid coefficients between line tokens and a HardSigmoidLayerParam.
 * Defaults come from the param's constructor, so a short line loads without error, and saving
 * writes both values out in full. There is no weight data.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"

namespace krni {

// Two optional tokens: alpha, beta. No weights.
class HardSigmoidLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new HardSigmoidLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // Reading is positional, so a single token is always alpha: a line with just 0.2 sets
        // alpha to 0.2 and leaves beta as constructed. Beta cannot be given without alpha before
        // it.
        p->alpha = reader.ReadFloat(p->alpha);
        p->beta = reader.ReadFloat(p->beta);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<HardSigmoidLayerParam*>(param);
        // Null and foreign params end here, before any output; the coefficients themselves are not
        // checked.
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->alpha);
        WriteProtoToken(output_stream, p->beta);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(HardSigmoidLayerInterpreter, LAYER_HARDSIGMOID);

}  // namespace krni
