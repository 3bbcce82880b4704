/*
 * Reads and saves the two proto tokens of layer normalisation; the resource methods report success
 * without touching the stream or the resource.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/layer_norm_layer_param.h"

namespace krni {

// Tokens: reduce_dims_size, eps; each optional. No weights.
class LayerNormLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new LayerNormLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // The field's current value is the fallback, so a missing token keeps what the new param
        // was constructed with.
        p->reduce_dims_size = reader.ReadInt(p->reduce_dims_size);
        p->eps = reader.ReadFloat(p->eps);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<LayerNormLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer norm layer param to save");
        }
        // Must follow the reading order, since tokens are matched by position: 2 then 0.001 reads
        // back as reduce_dims_size 2 and eps 0.001.
        WriteProtoToken(output_stream, p->reduce_dims_size);
        WriteProtoToken(output_stream, p->eps);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(LayerNormLayerInterpreter, LAYER_LAYER_NORM);

}  // namespace krni
