/*
 * Maps a reshape layer's line to a ReshapeLayerParam and back. The shape list sits in the middle
 * of the line, so its count decides where reshape_type is found.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/reshape_layer_param.h"

namespace krni {

// Tokens: axis, num_axes, a required shape count (not -1) and its entries,
// reshape_type. No weights.
class ReshapeLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new ReshapeLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        p->axis = reader.ReadInt(0);
        p->num_axes = reader.ReadInt(0);
        // -1 stands for a missing count, so a written -1 is refused as well. A count of 0 is
        // accepted and gives an empty shape.
        const int count = reader.ReadInt(-1);
        if (count == -1) {
            return RefuseShortLine("ReshapeLayerInterpreter");
        }
        // 0 4 2 1 -1 0 reads as axis 0, num_axes 4, shape {1, -1}, reshape_type 0. Entries the
        // line lacks are filled with 0.
        p->shape = reader.ReadInts(count);
        p->reshape_type = reader.ReadInt(0);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<ReshapeLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid reshape param to save");
        }
        WriteProtoToken(output_stream, p->axis);
        WriteProtoToken(output_stream, p->num_axes);
        // The list writer puts the count first, so an empty shape goes out as 0 and reads back as
        // empty.
        WriteProtoTokenList(output_stream, p->shape);
        WriteProtoToken(output_stream, p->reshape_type);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(ReshapeLayerInterpreter, LAYER_RESHAPE);

}  // namespace krni
