/*
 * Reads and saves the single upscale factor of a pixel shuffle layer, refusing a line that lacks
 * it.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/pixel_shuffle_layer_param.h"

namespace krni {

// Tokens: the upscale factor, required. No weights.
class PixelShuffleLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new PixelShuffleLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // Tested before the read, because ReadInt alone does not report a missing token and a
        // short line would pass as a success.
        if (!reader.HasNext()) {
            return RefuseShortLine("PixelShuffleLayerInterpreter");
        }
        // Taken as read; its range is not checked here, so zero or a negative factor gets through
        // with a success status.
        p->upscale_factor = reader.ReadInt();
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<PixelShuffleLayerParam*>(param);
        // A param of another type ends here as well as a null one, as the cast gives null for
        // both.
        if (!p) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        WriteProtoToken(output_stream, p->upscale_factor);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(PixelShuffleLayerInterpreter, LAYER_PIXEL_SHUFFLE);

}  // namespace krni
