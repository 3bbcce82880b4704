/*
 * Codes a scale layer as three text tokens plus one binary weight record. Saving writes the same
 * fields in the order reading takes them, so a change to one half needs the same change in the
 * other. The weights are held in a BatchNormLayerResource. The bias flag exists twice: reading the
 * weights goes by the integer in the record itself, while saving takes it from the param.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/interpreter/layer_param/scale_layer_param.h"

namespace krni {

class ScaleLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override;
    Status InterpretResource(Deserializer& deserializer, LayerResource** resource) override;
    Status SaveProto(std::ostream& output_stream, LayerParam* param) override;
    Status SaveResource(Serializer& serializer, LayerParam* param, LayerResource* resource) override;
};

Status ScaleLayerInterpreter::InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) {
    // Stored in *param before any token is read, so a refused short line still hands the caller an
    // object to own.
    auto* p = new ScaleLayerParam();
    *param = p;
    ProtoTokenReader reader(tokens, start_index);
    // Counted first because each read uses up a token.
    const bool complete = reader.Remaining() >= 3;
    p->axis = reader.ReadInt(p->axis);
    p->num_axes = reader.ReadInt(p->num_axes);
    p->bias_term = reader.ReadInt(p->bias_term);
    return complete ? Status() : RefuseShortLine("ScaleLayerInterpreter");
}

Status ScaleLayerInterpreter::SaveProto(std::ostream& output_stream, LayerParam* param) {
    auto* p = dynamic_cast<ScaleLayerParam*>(param);
    if (!p) {
        return RefuseSave("invalid layer param to save");
    }
    WriteProtoToken(output_stream, p->axis);
    WriteProtoToken(output_stream, p->num_axes);
    WriteProtoToken(output_stream, p->bias_term);
    return Status();
}

Status ScaleLayerInterpreter::InterpretResource(Deserializer& deserializer, LayerResource** resource) {
    auto* r = new BatchNormLayerResource();
    *resource = r;
    // The record opens with the name SaveResource wrote; it is read just to move the stream past
    // it.
    deserializer.GetString();
    const int has_bias = deserializer.GetInt();
    deserializer.GetRaw(r->scale_handle);
    // The bias buffer is in the stream only when the flag is non-zero; reading it regardless would
    // eat into the next record.
    if (has_bias != 0) {
        deserializer.GetRaw(r->bias_handle);
    }
    return Status();
}

Status ScaleLayerInterpreter::SaveResource(Serializer& serializer, LayerParam* param, LayerResource* resource) {
    auto* p = dynamic_cast<ScaleLayerParam*>(param);
    if (!p) {
        return RefuseSave("invalid layer param to save");
    }
    auto* r = dynamic_cast<BatchNormLayerResource*>(resource);
    if (!r) {
        return RefuseSave("invalid layer res to save");
    }
    serializer.PutString(p->name);
    serializer.PutInt(p->bias_term);
    serializer.PutRaw(r->scale_handle);
    if (p->bias_term != 0) {
        serializer.PutRaw(r->bias_handle);
    }
    return Status();
}

REGISTER_LAYER_INTERPRETER(ScaleLayerInterpreter, LAYER_SCALE);

}  // namespace krni
