#include <string>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/gather_layer_param.h"

namespace krni {

// Tokens: axis, data_in_resource, indices_in_resource. Weights: an int32 flag
// and, when it is 1, the data record; the same for the indices. Only the flags
// in the stream decide what is read; the record's flags decide what is written.
class GatherLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new GatherLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        p->axis = reader.ReadInt(0);
        p->data_in_resource = reader.ReadInt(0) != 0;
        p->indices_in_resource = reader.ReadInt(1) != 0;
        return Status();
    }

    Status InterpretResource(Deserializer& deserializer, LayerResource** resource) override {
        auto* r = new GatherLayerResource();
        *resource = r;
        if (deserializer.GetInt() == 1) {
            deserializer.GetRaw(r->data);
        }
        if (deserializer.GetInt() == 1) {
            deserializer.GetRaw(r->indices);
        }
        return Status();
    }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<GatherLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->axis);
        WriteProtoToken(output_stream, p->data_in_resource ? 1 : 0);
        WriteProtoToken(output_stream, p->indices_in_resource ? 1 : 0);
        return Status();
    }

    Status SaveResource(Serializer& serializer, LayerParam* param, LayerResource* resource) override {
        auto* p = dynamic_cast<GatherLayerParam*>(param);
        auto* r = dynamic_cast<GatherLayerResource*>(resource);
        if (!p || !r) {
            LOGE("Interpreter Gather: layer param or layer resource is null\n");
            return Status(KRNERR_ILLEGAL_MODEL, "Interpreter Gather: layer param or layer resource is null");
        }
        // The layer takes the data's rank and the indices' dims from the
        // stored dims of the buffers it reads.
        if (p->data_in_resource) {
            RETURN_ON_NEQ(CheckDimsKept(serializer, r->data, "stored data"), KRN_OK);
        }
        if (p->indices_in_resource) {
            RETURN_ON_NEQ(CheckDimsKept(serializer, r->indices, "stored indices"), KRN_OK);
        }
        serializer.PutInt(p->data_in_resource ? 1 : 0);
        if (p->data_in_resource) {
            serializer.PutRaw(r->data);
        }
        serializer.PutInt(p->indices_in_resource ? 1 : 0);
        if (p->indices_in_resource) {
            serializer.PutRaw(r->indices);
        }
        return Status();
    }
};

REGISTER_LAYER_INTERPRETER(GatherLayerInterpreter, LAYER_GATHER);

}  // namespace krni
