#include <climits>
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/shuffle_layer_param.h"

namespace krni {

// Tokens: the group count (absent: 1); a negative count -g is the reverse
// shuffle of g groups (ncnn's). Older readers take -g for a forward group,
// which every device refuses, so they never compute such a file as a forward
// shuffle. No weights.
class ShuffleLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new ShuffleLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        p->group = reader.ReadInt(1);
        // -INT_MIN does not fit: that group stays forward, and is refused.
        if (p->group < 0 && p->group != INT_MIN) {
            p->group = -p->group;
            p->reverse_group = p->group;
        }
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<ShuffleLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        if (p->reverse_group != 0) {
            // A reverse group below 1 would read back as a forward shuffle.
            if (p->reverse_group < 1) {
                return RefuseSave("reverse channel shuffle of a group below 1 cannot be saved");
            }
            WriteProtoToken(output_stream, -p->reverse_group);
            return Status();
        }
        // A negative forward group would read back as a reverse shuffle.
        if (p->group < 0) {
            return RefuseSave("channel shuffle of a negative group cannot be saved");
        }
        WriteProtoToken(output_stream, p->group);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(ShuffleLayerInterpreter, LAYER_SHUFFLE_CHANNEL);

}  // namespace krni
