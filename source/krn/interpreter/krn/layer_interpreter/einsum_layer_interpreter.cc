/*
 * Carries an einsum equation between a single line token and an EinsumLayerParam. InterpretProto
 * takes the token as it stands, without parsing the equation, and SaveProto refuses text that
 * could not come back as one token. The weight methods do nothing and succeed.
 */
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/einsum_layer_param.h"

namespace krni {

// Einsum has no weight records: every operand is a layer input.
class EinsumLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new EinsumLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        p->equation = reader.ReadString();
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        // The null test must stay first: it short-circuits the scan, which dereferences p. As an
        // example of what the scan stops, "ij, jk->ik" would become two tokens and the reader
        // would take only "ij,". The cast to unsigned char is needed because isspace is undefined
        // for negative values other than EOF, which a plain char can hold.
        auto* p = dynamic_cast<EinsumLayerParam*>(param);
        // The equation travels as one token: white space in it would split it.
        if (!p || std::any_of(p->equation.begin(), p->equation.end(),
                              [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; })) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->equation);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(EinsumLayerInterpreter, LAYER_EINSUM);

}  // namespace krni
