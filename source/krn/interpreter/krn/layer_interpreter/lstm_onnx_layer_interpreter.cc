/*
 * Moves the clip threshold, hidden size and direction of an ONNX LSTM layer between proto tokens
 * and its param, in that order both ways.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/lstm_onnx_layer_param.h"

namespace krni {

// The ONNX form of LSTM has no weight records: weights are layer inputs.
class LSTMONNXLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new LSTMONNXLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // An absent token reads as zero here, whatever the param was constructed with, so an empty
        // line gives 0, 0, 0 and still succeeds.
        p->clip_threshold = reader.ReadFloat(0.0f);
        p->hidden_size = reader.ReadInt(0);
        p->direction = reader.ReadInt(0);
        return Status();
    }

    // Leaves *resource as the caller set it.
    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<LSTMONNXLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        // Position is what identifies a token on reading, so a new one belongs after direction,
        // where older lines simply lack it.
        WriteProtoToken(output_stream, p->clip_threshold);
        WriteProtoToken(output_stream, p->hidden_size);
        WriteProtoToken(output_stream, p->direction);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(LSTMONNXLayerInterpreter, LAYER_LSTMONNX);

}  // namespace krni
