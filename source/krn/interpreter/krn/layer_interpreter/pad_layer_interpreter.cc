#include <climits>
#include <string>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/pad_layer_param.h"

namespace krni {

namespace {

// What an absent amount reads as; kept as read so that files round-trip (the
// layer refuses the extents it would give).
constexpr int kAbsentPad = INT_MIN;

}  // namespace

// Tokens: two unused leading tokens, then h_begin, h_end, w_begin, w_end,
// c_begin, c_end, pad_type and the fill value. `pads` holds them width first.
// No weights.
class PadLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new PadLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        reader.ReadInt();
        reader.ReadInt();
        const int h_begin = reader.ReadInt(kAbsentPad);
        const int h_end = reader.ReadInt(kAbsentPad);
        const int w_begin = reader.ReadInt(kAbsentPad);
        const int w_end = reader.ReadInt(kAbsentPad);
        const int c_begin = reader.ReadInt(kAbsentPad);
        const int c_end = reader.ReadInt(kAbsentPad);
        p->pads = {w_begin, w_end, h_begin, h_end, c_begin, c_end};
        p->pad_type = reader.ReadInt(0);
        p->value = reader.ReadFloat(0.0f);
        if ((c_begin != 0 || c_end != 0) && p->pad_type != 0) {
            LOGE("Pad (edge, reflect) do not support pad in channel!");
        }
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<PadLayerParam*>(param);
        // A PadV2 record has a different layout and may be shorter.
        if (!p || p->pads.size() < 6) {
            return RefuseSave("invalid layer param to save");
        }
        output_stream << "0 0 ";
        for (int i : {2, 3, 0, 1, 4, 5}) {
            WriteProtoToken(output_stream, p->pads[i]);
        }
        WriteProtoToken(output_stream, p->pad_type);
        WriteProtoToken(output_stream, p->value);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(PadLayerInterpreter, LAYER_PAD);

}  // namespace krni
