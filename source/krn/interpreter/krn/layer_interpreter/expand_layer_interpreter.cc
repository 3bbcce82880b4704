/*
 * Carries the target shape of an expand layer between the parameter line and an ExpandLayerParam.
 * The list helpers used on the two sides must agree on the layout, since the length is part of the
 * tokens. The weight methods succeed without doing anything.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/expand_layer_param.h"

namespace krni {

// Tokens: a count-prefixed shape. No weights.
class ExpandLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new ExpandLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // The count tells the reader where the list ends: a shape of {2, 3, 4} travels as 3 2 3 4.
        p->shape = reader.ReadIntList();
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<ExpandLayerParam*>(param);
        // Catches a null param and one of another type alike; an empty shape is not refused and is
        // left to the list writer.
        if (!p) {
            return RefuseSave("invalid expand param to save");
        }
        WriteProtoTokenList(output_stream, p->shape);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(ExpandLayerInterpreter, LAYER_EXPAND);

}  // namespace krni
