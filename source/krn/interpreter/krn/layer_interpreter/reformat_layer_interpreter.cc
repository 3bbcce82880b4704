#include <string>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/reformat_layer_param.h"

namespace krni {

// A data type a reformat may convert between (float, half, int8, int32,
// bfloat16); anything else is logged and becomes float.
DataType GetDataType(int value) {
    if (value >= DATA_TYPE_FLOAT && value <= DATA_TYPE_BFP16) {
        return static_cast<DataType>(value);
    }
    LOGE("Interpreter: do not support reformat src type");
    return DATA_TYPE_FLOAT;
}

// Tokens: source and destination data types. The layouts are never stored. No weights.
class ReformatLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new ReformatLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        p->src_type = GetDataType(reader.ReadInt(DATA_TYPE_FLOAT));
        p->dst_type = GetDataType(reader.ReadInt(DATA_TYPE_FLOAT));
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<ReformatLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, static_cast<int>(p->src_type));
        WriteProtoToken(output_stream, static_cast<int>(p->dst_type));
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(ReformatLayerInterpreter, LAYER_REFORMAT);

}  // namespace krni
