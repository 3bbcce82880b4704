/*
 * Reads and writes a layer described by three floats on its text line. Reading always produces a
 * param object, even for a line it refuses, and saving writes the floats in the order they are
 * read. The weight methods do nothing and report success.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"

namespace krni {

// Three required tokens: alpha, beta, gamma. A shorter line keeps the defaults
// of the missing ones and is refused. No weights.
class SignedMulLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new SignedMulLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // Taken before the reads, which use up the tokens being counted. A line with two tokens
        // sets alpha and beta, leaves gamma at its default and is then refused.
        const bool complete = reader.Remaining() >= 3;
        p->alpha = reader.ReadFloat(p->alpha);
        p->beta = reader.ReadFloat(p->beta);
        p->gamma = reader.ReadFloat(p->gamma);
        return complete ? Status() : RefuseShortLine("SignedMulLayerInterpreter");
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<SignedMulLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->alpha);
        WriteProtoToken(output_stream, p->beta);
        WriteProtoToken(output_stream, p->gamma);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(SignedMulLayerInterpreter, LAYER_SIGNED_MUL);

}  // namespace krni
