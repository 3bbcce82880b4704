#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/reduce_layer_param.h"

namespace krni {

// The coder of every reduce kind: keep_dims (required), then every remaining
// token of the line is one axis, with no count. `all_reduce` is not in the
// text: a reduction over every axis (an ncnn model's, which keeps the axes
// its file lists) is written without axes, which reads back as every axis.
// No weights.
class ReduceOpLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new ReduceLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        if (!reader.HasNext()) {
            return RefuseShortLine("ReduceOpLayerInterpreter");
        }
        p->keep_dims = reader.ReadInt(p->keep_dims);
        // Bounded by the line itself.
        p->axes = reader.ReadInts(reader.Remaining());
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<ReduceLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->keep_dims);
        if (!p->all_reduce) {
            WriteProtoTokens(output_stream, p->axes);
        }
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

}  // namespace krni

// One coder object per type.
#define REGISTER_REDUCE_OP(layer_type)                                                                     \
    krni::TypeLayerInterpreterRegister<krni::ReduceOpLayerInterpreter> g_##layer_type##_layer_interpreter( \
        krni::layer_type)

REGISTER_REDUCE_OP(LAYER_REDUCE_L1);
REGISTER_REDUCE_OP(LAYER_REDUCE_L2);
REGISTER_REDUCE_OP(LAYER_REDUCE_LOG_SUM);
REGISTER_REDUCE_OP(LAYER_REDUCE_LOG_SUM_EXP);
REGISTER_REDUCE_OP(LAYER_REDUCE_MAX);
REGISTER_REDUCE_OP(LAYER_REDUCE_MEAN);
REGISTER_REDUCE_OP(LAYER_REDUCE_MIN);
REGISTER_REDUCE_OP(LAYER_REDUCE_PROD);
REGISTER_REDUCE_OP(LAYER_REDUCE_SUM);
REGISTER_REDUCE_OP(LAYER_REDUCE_SUM_SQUARE);
