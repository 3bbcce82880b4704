/*
 * Converts instance normalisation layers between model data and memory, in both directions. The
 * param travels as proto tokens, channels then eps, and the weights as two raw records, scale then
 * bias. Values are matched by position alone, so the reading and the saving methods must keep the
 * same order.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/instance_norm_layer_param.h"

namespace krni {

class InstanceNormLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override;
    Status InterpretResource(Deserializer& deserializer, LayerResource** resource) override;
    Status SaveProto(std::ostream& output_stream, LayerParam* param) override;
    Status SaveResource(Serializer& serializer, LayerParam* param, LayerResource* resource) override;
};

Status InstanceNormLayerInterpreter::InterpretProto(std::vector<std::string> tokens, int start_index,
                                                    LayerParam** param) {
    auto* p = new InstanceNormLayerParam();
    *param = p;
    ProtoTokenReader reader(tokens, start_index);
    p->channels = reader.ReadInt(0);
    // A line that ends after channels, such as one holding just 64, gives channels 64 and eps
    // 1e-5.
    p->eps = reader.ReadFloat(1e-5f);
    return Status();
}

Status InstanceNormLayerInterpreter::SaveProto(std::ostream& output_stream, LayerParam* param) {
    auto* p = dynamic_cast<InstanceNormLayerParam*>(param);
    if (!p) {
        return RefuseSave("invalid layer param to save");
    }
    WriteProtoToken(output_stream, p->channels);
    WriteProtoToken(output_stream, p->eps);
    return Status();
}

Status InstanceNormLayerInterpreter::InterpretResource(Deserializer& deserializer, LayerResource** resource) {
    auto* r = new InstanceNormLayerResource();
    *resource = r;
    deserializer.GetRaw(r->scale_handle);
    deserializer.GetRaw(r->bias_handle);
    // FillMissingBias gets both buffers, so it has to follow both reads; its status is the result
    // of the whole method.
    return FillMissingBias(r->scale_handle, r->bias_handle);
}

Status InstanceNormLayerInterpreter::SaveResource(Serializer& serializer, LayerParam*, LayerResource* resource) {
    // A null resource and one of another type both cast to null, so either is refused before a
    // record is written.
    auto* r = dynamic_cast<InstanceNormLayerResource*>(resource);
    if (!r) {
        return RefuseSave("invalid layer res to save");
    }
    serializer.PutRaw(r->scale_handle);
    serializer.PutRaw(r->bias_handle);
    return Status();
}

REGISTER_LAYER_INTERPRETER(InstanceNormLayerInterpreter, LAYER_INST_BATCH_NORM);

}  // namespace krni
