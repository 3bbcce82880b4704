/*
 * Converts an upsample layer between its text line and its param record, swapping the order of the
 * two spatial dimensions each way. The line gives height before width, while scales and sizes hold
 * width first. The tokens "1 2.0 3.0 0 20 30" become scales {3.0, 2.0} and sizes {30, 20}, and
 * saving turns both pairs round again.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/upsample_layer_param.h"

namespace krni {

// Tokens: mode, scale_h, scale_w (required), align_corners, then height and
// width, read only when both are present. The record holds width first. No weights.
class UpsampleLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new UpsampleLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        if (reader.Remaining() < 3) {
            return RefuseShortLine("UpsampleLayerInterpreter");
        }
        p->mode = reader.ReadInt();
        const float scale_h = reader.ReadFloat();
        const float scale_w = reader.ReadFloat();
        p->scales = {scale_w, scale_h};
        p->align_corners = reader.ReadInt(0);
        // A lone leftover token is ignored and sizes stays as constructed, so half a size is never
        // stored.
        if (reader.Remaining() >= 2) {
            const int height = reader.ReadInt();
            const int width = reader.ReadInt();
            p->sizes = {width, height};
        }
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<UpsampleLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->mode);
        // Walks backwards to put height first. The reader takes two scale tokens, so scales must
        // hold two entries for the later tokens to keep their places.
        for (auto scale = p->scales.rbegin(); scale != p->scales.rend(); ++scale) {
            WriteProtoToken(output_stream, *scale);
        }
        WriteProtoToken(output_stream, p->align_corners);
        // Sizes of another length are left out, and the line then reads back without an explicit
        // size.
        if (p->sizes.size() == 2) {
            WriteProtoToken(output_stream, p->sizes[1]);
            WriteProtoToken(output_stream, p->sizes[0]);
        }
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(UpsampleLayerInterpreter, LAYER_UPSAMPLE);

}  // namespace krni
