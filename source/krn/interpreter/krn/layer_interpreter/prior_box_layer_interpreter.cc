#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/prior_box_layer_param.h"

namespace krni {

// Every token is required: min_sizes, max_sizes (each a count and floats),
// clip, flip (set by exactly 1), variances, aspect_ratios (count and floats),
// img_w, img_h, step_w, step_h, offset. No weights.
class PriorBoxLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new PriorBoxLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // A count is checked against the tokens left before its list is
        // read, so a damaged line neither overreads nor allocates.
        if (!reader.ReadRequiredFloatList(p->min_sizes) || !reader.ReadRequiredFloatList(p->max_sizes) ||
            reader.Remaining() < 2) {
            return RefuseShortLine("PriorBoxLayerInterpreter");
        }
        p->clip = reader.ReadInt() == 1;
        p->flip = reader.ReadInt() == 1;
        if (!reader.ReadRequiredFloatList(p->variances) || !reader.ReadRequiredFloatList(p->aspect_ratios) ||
            reader.Remaining() < 5) {
            return RefuseShortLine("PriorBoxLayerInterpreter");
        }
        p->img_w = reader.ReadInt();
        p->img_h = reader.ReadInt();
        // Floats, as SaveProto writes them: a step of 8.5 must survive packing.
        p->step_w = reader.ReadFloat();
        p->step_h = reader.ReadFloat();
        p->offset = reader.ReadFloat();
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<PriorBoxLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoTokenList(output_stream, p->min_sizes);
        WriteProtoTokenList(output_stream, p->max_sizes);
        WriteProtoToken(output_stream, p->clip ? 1 : 0);
        WriteProtoToken(output_stream, p->flip ? 1 : 0);
        WriteProtoTokenList(output_stream, p->variances);
        WriteProtoTokenList(output_stream, p->aspect_ratios);
        WriteProtoToken(output_stream, p->img_w);
        WriteProtoToken(output_stream, p->img_h);
        WriteProtoToken(output_stream, p->step_w);
        WriteProtoToken(output_stream, p->step_h);
        WriteProtoToken(output_stream, p->offset);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(PriorBoxLayerInterpreter, LAYER_PRIOR_BOX);

}  // namespace krni
