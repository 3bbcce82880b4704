/*
 * Keeps a scatter layer's axis in the text line and its constant buffers in the weight record. The
 * weight methods pass straight through to the shared scatter templates, fixed to this layer's
 * resource class, so the record layout is changed there and not here.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/krn/layer_interpreter/scatter_resource_coding.h"
#include "krn/interpreter/layer_param/scatter_layer_param.h"

namespace krni {

// Tokens: the axis. Weights: optional constant indices and updates.
class ScatterLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new ScatterLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        p->axis = reader.ReadInt(0);
        return Status();
    }

    Status InterpretResource(Deserializer& deserializer, LayerResource** resource) override {
        return ReadScatterResource<ScatterLayerResource>(deserializer, resource);
    }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<ScatterLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->axis);
        return Status();
    }

    Status SaveResource(Serializer& serializer, LayerParam* param, LayerResource* resource) override {
        // A resource that is null or not a ScatterLayerResource writes nothing and still succeeds,
        // whereas a null param is an error.
        return SaveScatterResource<ScatterLayerResource>(serializer, param, resource);
    }
};

REGISTER_LAYER_INTERPRETER(ScatterLayerInterpreter, LAYER_SCATTER);

}  // namespace krni
