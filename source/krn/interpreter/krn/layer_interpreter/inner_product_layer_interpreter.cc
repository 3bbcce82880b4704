/*
 * Reads and writes a fully connected layer as four line tokens plus a run of weight records: name,
 * weights, bias and, for int8 weights only, quantisation records. The records carry no marker
 * saying whether the last group is present, so InterpretResource and SaveResource must reach the
 * same decision from the weights' data type. The parameter line is strict: fewer than four tokens
 * is reported as an error.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"

namespace krni {

class InnerProductLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override;
    Status InterpretResource(Deserializer& deserializer, LayerResource** resource) override;
    Status SaveProto(std::ostream& output_stream, LayerParam* param) override;
    Status SaveResource(Serializer& serializer, LayerParam* param, LayerResource* resource) override;
};

Status InnerProductLayerInterpreter::InterpretProto(std::vector<std::string> tokens, int start_index,
                                                    LayerParam** param) {
    auto* p = new InnerProductLayerParam();
    *param = p;
    ProtoTokenReader reader(tokens, start_index);
    // Counted before the reads, which advance the cursor and would leave nothing to count
    // afterwards.
    const bool complete = reader.Remaining() >= 4;
    p->num_output = reader.ReadInt(p->num_output);
    p->has_bias = reader.ReadInt(p->has_bias);
    p->reserved_flag = reader.ReadInt(p->reserved_flag);
    p->axis = reader.ReadInt(p->axis);
    // A short line is still read as far as it goes. With three tokens, axis keeps its constructed
    // value, the param is already in the caller's hands, and the status is a failure.
    return complete ? Status() : RefuseShortLine("InnerProductLayerInterpreter");
}

Status InnerProductLayerInterpreter::SaveProto(std::ostream& output_stream, LayerParam* param) {
    auto* p = dynamic_cast<InnerProductLayerParam*>(param);
    if (!p) {
        return RefuseSave("invalid layer param to save");
    }
    WriteProtoToken(output_stream, p->num_output);
    WriteProtoToken(output_stream, p->has_bias);
    WriteProtoToken(output_stream, p->reserved_flag);
    WriteProtoToken(output_stream, p->axis);
    return Status();
}

Status InnerProductLayerInterpreter::InterpretResource(Deserializer& deserializer, LayerResource** resource) {
    auto* r = new InnerProductLayerResource();
    *resource = r;
    // Discarded, but it must be read to bring the stream to the weights.
    deserializer.GetString();
    deserializer.GetRaw(r->weight_handle);
    // The bias record is always there, whatever has_bias says.
    deserializer.GetRaw(r->bias_handle);
    // Can only be tested after the weights are read, since the type comes with them. Skipping the
    // extra records for int8 weights would leave the next layer reading from the wrong place.
    if (r->weight_handle.GetDataType() == DATA_TYPE_INT8) {
        return GetQuantizationRecords(deserializer, r->zero_point_handle, r->scale_handle);
    }
    return Status();
}

Status InnerProductLayerInterpreter::SaveResource(Serializer& serializer, LayerParam* param, LayerResource* resource) {
    auto* p = dynamic_cast<InnerProductLayerParam*>(param);
    if (!p) {
        return RefuseSave("invalid layer param to save");
    }
    auto* r = dynamic_cast<InnerProductLayerResource*>(resource);
    if (!r) {
        return RefuseSave("invalid layer res to save");
    }
    // By the weights' type, as the reader decides (see the convolution coder).
    const bool int8_weight = r->weight_handle.GetDataType() == DATA_TYPE_INT8;
    // An empty int8 buffer might not read back as int8, and the reader would then leave the
    // quantisation records unread. Refusing here, ahead of the first Put, also keeps a partial
    // layer out of the stream.
    if (int8_weight && r->weight_handle.GetBytesSize() == 0) {
        return RefuseSave("invalid layer res to save");
    }
    // The name comes from the param, whereas the buffers come from the resource, so both objects
    // are needed.
    serializer.PutString(p->name);
    serializer.PutRaw(r->weight_handle);
    // Written even when has_bias is 0, to match the unconditional read; leaving it out would make
    // the reader take the following record as the bias.
    serializer.PutRaw(r->bias_handle);
    if (int8_weight) {
        PutQuantizationRecords(serializer, r->zero_point_handle, r->scale_handle);
    }
    return Status();
}

REGISTER_LAYER_INTERPRETER(InnerProductLayerInterpreter, LAYER_INNER_PRODUCT);

}  // namespace krni
