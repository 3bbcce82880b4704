/*
 * Converts grid-sample settings between positional line tokens and a GridSampleLayerParam. A short
 * line is accepted, with the param's initial values standing in for the tokens it lacks; SaveProto
 * then writes all three, so the defaults become explicit. No weight data is read or written.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/grid_sample_layer_param.h"

namespace krni {

// Three optional tokens: mode, pad_type, align_corners.
class GridSampleLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new GridSampleLayerParam();
        *param  = p;
        ProtoTokenReader reader(tokens, start_index);
        // Each field serves as its own fallback, read before it is assigned. Only trailing tokens
        // can be left out: a line holding just 1 and 0 sets mode to 1 and pad_type to 0, and
        // align_corners keeps its constructed value.
        p->mode          = reader.ReadInt(p->mode);
        p->pad_type      = reader.ReadInt(p->pad_type);
        p->align_corners = reader.ReadInt(p->align_corners);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<GridSampleLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid grid sample layer param to save");
        }
        // The order must match the reads above; the tokens carry no names, so a swap would go
        // unnoticed on loading.
        WriteProtoToken(output_stream, p->mode);
        WriteProtoToken(output_stream, p->pad_type);
        WriteProtoToken(output_stream, p->align_corners);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(GridSampleLayerInterpreter, LAYER_GRIDSAMPLE);

}  // namespace krni
