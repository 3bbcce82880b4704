/*
 * Carries the axis of a log-softmax layer to and from its single proto token; the resource methods
 * do nothing and report success.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/softmax_layer_param.h"

namespace krni {

// One optional token: axis. No weights.
class LogSoftmaxLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new LogSoftmaxLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // Without a token the axis stays as the new param was constructed, and the line still
        // counts as valid.
        p->axis = reader.ReadInt(p->axis);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        // The cast gives null for a null param and for one of another type, so both are refused
        // with nothing written.
        auto* p = dynamic_cast<LogSoftmaxLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->axis);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(LogSoftmaxLayerInterpreter, LAYER_LOGSOFTMAX);

}  // namespace krni
