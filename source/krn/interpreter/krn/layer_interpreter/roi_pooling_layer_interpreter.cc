/*
 * Maps a RoI pooling layer's line to a RoiPoolingLayerParam and back. Four leading tokens are
 * fixed, and the length of pooled_dims tells whether a depth follows, so both directions must
 * agree on when a third entry exists.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/pooling_layer_param.h"

namespace krni {

// Tokens: pool_type, spatial_scale, pooled width, pooled height (all
// required), then an optional pooled depth. No weights.
class RoiPoolingLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new RoiPoolingLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // Only the four fixed tokens are checked; a missing depth is no error.
        if (reader.Remaining() < 4) {
            return RefuseShortLine("RoiPoolingLayerInterpreter");
        }
        p->pool_type = reader.ReadInt();
        p->spatial_scale = reader.ReadFloat();
        // Width comes first in the text and in the record, so nothing is swapped: 0 0.0625 7 5
        // gives pooled_dims {7, 5}.
        const int width = reader.ReadInt();
        const int height = reader.ReadInt();
        p->pooled_dims = {width, height};
        // A token here adds a third entry even when it reads 0.
        if (reader.HasNext()) {
            p->pooled_dims.push_back(reader.ReadInt());
        }
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<RoiPoolingLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->pool_type);
        WriteProtoToken(output_stream, p->spatial_scale);
        // Width and height always, as the reader requires them; depth if any.
        WriteProtoToken(output_stream, EntryOr(p->pooled_dims, 0, 0));
        WriteProtoToken(output_stream, EntryOr(p->pooled_dims, 1, 0));
        // Written only when the record has it; a filler 0 would read back as a third entry.
        if (p->pooled_dims.size() > 2) {
            WriteProtoToken(output_stream, p->pooled_dims[2]);
        }
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(RoiPoolingLayerInterpreter, LAYER_ROIPOOLING);

}  // namespace krni
