/*
 * Maps the five settings of a RoiAlign layer between positional tokens and a RoiAlignLayerParam. A
 * line may stop early, which leaves the later fields at their absent values; SaveProto always
 * writes all five in the order the reader takes them.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/roi_align_layer_param.h"

namespace krni {

// Five optional tokens: mode (absent 1, average), output_height,
// output_width, sampling_ratio, spatial_scale. No weights.
class RoiAlignLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new RoiAlignLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // The only field here whose absent value is not 0. An empty line gives mode 1 and zeros
        // elsewhere, while a written 0 stays 0.
        p->mode = reader.ReadInt(1);
        // Height comes before width: 0 7 5 gives mode 0, output_height 7, output_width 5, and 0
        // for the two fields after them.
        p->output_height = reader.ReadInt();
        p->output_width = reader.ReadInt();
        p->sampling_ratio = reader.ReadInt();
        p->spatial_scale = reader.ReadFloat();
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<RoiAlignLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->mode);
        WriteProtoToken(output_stream, p->output_height);
        WriteProtoToken(output_stream, p->output_width);
        WriteProtoToken(output_stream, p->sampling_ratio);
        WriteProtoToken(output_stream, p->spatial_scale);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(RoiAlignLayerInterpreter, LAYER_ROIALIGN);

}  // namespace krni
