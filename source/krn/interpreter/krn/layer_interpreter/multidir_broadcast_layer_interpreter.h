#ifndef KRN_INTERPRETER_KRN_LAYER_INTERPRETER_MULTIDIR_BROADCAST_LAYER_INTERPRETER_H_
#define KRN_INTERPRETER_KRN_LAYER_INTERPRETER_MULTIDIR_BROADCAST_LAYER_INTERPRETER_H_

#include <string>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"

namespace krni {

// The coder of the binary layers whose one operand may be a constant: one
// optional token, weight_input_index; the weight payload, when the layer has
// a constant operand, is exactly one raw-buffer record with no name before it.
// Each binary layer type registers its own subclass.
class MultidirBroadcastLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new MultidirBroadcastLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        p->weight_input_index = reader.ReadInt(p->weight_input_index);
        return Status();
    }

    // A truncated record leaves `constant` empty and fails the stream, which
    // the model reader checks after every record.
    Status InterpretResource(Deserializer& deserializer, LayerResource** resource) override {
        auto* r = new EltwiseLayerResource();
        *resource = r;
        deserializer.GetRaw(r->constant);
        return Status();
    }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<MultidirBroadcastLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        WriteProtoToken(output_stream, p->weight_input_index);
        return Status();
    }

    Status SaveResource(Serializer& serializer, LayerParam*, LayerResource* resource) override {
        auto* r = dynamic_cast<EltwiseLayerResource*>(resource);
        if (!r) {
            return RefuseSave("invalid layer res to save");
        }
        // Stored dims decide how the constant broadcasts; read back without
        // them it broadcasts by its count, which for any dims differs at some
        // input: against 1s of the dims' rank no count rule takes more than
        // one value, and against fewer dims than its own the dims raise the
        // output's rank. So dims of every kind must read back.
        RETURN_ON_NEQ(CheckDimsKept(serializer, r->constant, "a constant"), KRN_OK);
        serializer.PutRaw(r->constant);
        return Status();
    }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_KRN_LAYER_INTERPRETER_MULTIDIR_BROADCAST_LAYER_INTERPRETER_H_
